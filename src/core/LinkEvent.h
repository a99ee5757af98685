// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace pexa {

// Something that happened to the link or to the polling, as the timeline
// marks it.
struct LinkEvent
{
    enum class Kind : std::uint8_t
    {
        Opened,   // the first device held since the start or a clear
        Switched, // a device of another path than the one held before
        HungUp,
        Reopened, // the same path again, after a hang-up or a close
        Closed,
        OpenFailed,
        RecordingStarted,
        RecordingStopped,
        RunOn,
        RunOff,
    };

    Kind kind = Kind::Opened;
    std::chrono::steady_clock::time_point at;
    std::chrono::system_clock::time_point wallAt;
    // The device's path for the link's events; empty for the others.
    std::string path;
    // Why the open failed.
    std::string reason;
};

// Told of the link's events as they happen; main thread.
class LinkEventListener
{
public:
    virtual ~LinkEventListener() = default;
    virtual void linkEvent(LinkEvent event) = 0;

protected:
    LinkEventListener() = default;
    LinkEventListener(const LinkEventListener&) = default;
    LinkEventListener& operator=(const LinkEventListener&) = default;
};

} // namespace pexa
