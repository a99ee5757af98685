// SPDX-License-Identifier: MIT
#include "core/LinkEventWatch.h"

#include <utility>

namespace pexa {

void LinkEventWatch::statusChanged(const LinkStatus& status)
{
    using State = LinkStatus::State;
    const State state = status.state();
    // The status changes with every poll's health: only a change of the
    // link itself is an event.
    if (state == m_state && status.path() == m_path && status.failureReason() == m_reason)
        return;
    const State before = std::exchange(m_state, state);
    m_path = status.path();
    m_reason = status.failureReason();
    switch (state) {
    case State::Held: {
        const LinkEvent::Kind kind = m_heldPath.empty()     ? LinkEvent::Kind::Opened
                                     : m_heldPath != m_path ? LinkEvent::Kind::Switched
                                                            : LinkEvent::Kind::Reopened;
        m_heldPath = m_path;
        tell(kind, m_path);
        break;
    }
    case State::HungUp:
        tell(LinkEvent::Kind::HungUp, m_path);
        break;
    case State::OpenFailed:
        tell(LinkEvent::Kind::OpenFailed, m_path, m_reason);
        break;
    case State::NoDevice:
        // A hung-up handle let go at the next open step was lost already.
        if (before == State::Held)
            tell(LinkEvent::Kind::Closed, m_heldPath);
        break;
    }
}

void LinkEventWatch::runSet(bool on)
{
    if (std::exchange(m_running, on) != on)
        tell(on ? LinkEvent::Kind::RunOn : LinkEvent::Kind::RunOff);
}

void LinkEventWatch::recordingSet(bool on)
{
    if (std::exchange(m_recording, on) != on)
        tell(on ? LinkEvent::Kind::RecordingStarted : LinkEvent::Kind::RecordingStopped);
}

void LinkEventWatch::tell(LinkEvent::Kind kind, std::string path, std::string reason) const
{
    if (!m_listener)
        return;
    m_listener->linkEvent({.kind = kind,
                           .at = std::chrono::steady_clock::now(),
                           .wallAt = std::chrono::system_clock::now(),
                           .path = std::move(path),
                           .reason = std::move(reason)});
}

} // namespace pexa
