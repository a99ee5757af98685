// SPDX-License-Identifier: MIT
#include "app/PaneRefresh.h"

#include <utility>

namespace pexa {

namespace {
// The poll timer's period: the window paints no more often than it polls.
constexpr RefreshLimiter::Interval kPaneRefresh{50};
} // namespace

PaneRefresh::PaneRefresh(PollListener* next, std::function<void()> refresh)
    : m_next(next), m_limiter(kPaneRefresh, std::move(refresh))
{
}

void PaneRefresh::pollDone(const PollRecord& record)
{
    m_limiter.request();
    if (m_next != nullptr)
        m_next->pollDone(record);
}

} // namespace pexa
