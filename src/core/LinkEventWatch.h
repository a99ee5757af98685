// SPDX-License-Identifier: MIT
#pragma once

#include "core/LinkEvent.h"
#include "core/LinkStatus.h"

#include <string>

namespace pexa {

// Turns what the session sees of the link (each change of its status), of
// Run and of the recording into link events, one for each change and none
// for a repeat: a device that keeps failing to open for the same reason is
// one failed open. Tells nobody when given no listener.
class LinkEventWatch
{
public:
    explicit LinkEventWatch(LinkEventListener* listener) : m_listener(listener) {}

    void statusChanged(const LinkStatus& status);
    void runSet(bool on);
    void recordingSet(bool on);

private:
    void tell(LinkEvent::Kind kind, std::string path = {}, std::string reason = {}) const;

    LinkEventListener* m_listener;
    LinkStatus::State m_state = LinkStatus::State::NoDevice;
    std::string m_path;
    std::string m_reason;
    // The path last held, empty before the first.
    std::string m_heldPath;
    bool m_running = false;
    bool m_recording = false;
};

} // namespace pexa
