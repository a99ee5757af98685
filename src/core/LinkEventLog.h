// SPDX-License-Identifier: MIT
#pragma once

#include "core/LinkEvent.h"

#include <chrono>
#include <cstddef>
#include <deque>

namespace pexa {

// The link's events in the order they came, the oldest going first beyond
// kMostEvents.
class LinkEventLog
{
public:
    static constexpr std::size_t kMostEvents = 10'000;

    std::size_t size() const { return m_events.size(); }
    const LinkEvent& at(std::size_t index) const { return m_events.at(index); }

    void add(LinkEvent event);
    // Drops those before from.
    void dropBefore(std::chrono::steady_clock::time_point from);
    void clear() { m_events.clear(); }

private:
    std::deque<LinkEvent> m_events;
};

} // namespace pexa
