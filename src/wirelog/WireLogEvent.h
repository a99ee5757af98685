// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace pexa::wirelog {

// The settings a line had when it was opened, as the kernel gave them
// (termios fields and the speeds in baud), so that a reader can tell what
// state another program left the line in.
struct FoundLineSettings
{
    std::uint32_t inputFlags = 0;
    std::uint32_t outputFlags = 0;
    std::uint32_t controlFlags = 0;
    std::uint32_t localFlags = 0;
    std::uint32_t inputSpeed = 0;
    std::uint32_t outputSpeed = 0;
    std::vector<std::uint8_t> controlCharacters;

    bool operator==(const FoundLineSettings&) const = default;
};

// One thing that happened on a recorded line. docs/wire-log.md gives each
// kind's line.
struct WireLogEvent
{
    enum class Kind
    {
        Opened,        // path, speed
        SettingsFound, // settings
        HostBytes,     // bytes: written by the host (pexa), taken by the device
        DeviceBytes,   // bytes: sent by the device, read by the host
        TextLine,      // bytes: a text line the host sent (written in place of HostBytes)
        PollStarted,   // poll
        PollEnded,     // poll
        HungUp,        // the line went away under the host, or the device hung up
        Closed         // the host closed the line
    };

    Kind kind = Kind::HostBytes;
    std::chrono::microseconds time{}; // since the log's start, on the monotonic clock
    std::vector<std::uint8_t> bytes{};
    std::string path{};
    std::uint32_t speed = 0;
    FoundLineSettings settings{};
    std::uint64_t poll = 0;

    bool operator==(const WireLogEvent&) const = default;
};

} // namespace pexa::wirelog
