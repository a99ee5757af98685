// SPDX-License-Identifier: MIT
#include "core/LinkEventLog.h"

#include <utility>

namespace pexa {

void LinkEventLog::add(LinkEvent event)
{
    if (m_events.size() == kMostEvents)
        m_events.pop_front();
    m_events.push_back(std::move(event));
}

void LinkEventLog::dropBefore(std::chrono::steady_clock::time_point from)
{
    while (!m_events.empty() && m_events.front().at < from)
        m_events.pop_front();
}

} // namespace pexa
