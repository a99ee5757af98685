// SPDX-License-Identifier: MIT
#include "app/RefreshLimiter.h"

#include <utility>

namespace pexa {

RefreshLimiter::RefreshLimiter(Interval interval, std::function<void()> refresh)
    : m_interval(interval), m_refresh(std::move(refresh))
{
    m_held.setSingleShot(true);
    QObject::connect(&m_held, &QTimer::timeout, [this] { refreshNow(); });
}

void RefreshLimiter::request()
{
    if (std::chrono::steady_clock::now() - m_lastRefresh >= m_interval) {
        refreshNow();
        return;
    }
    // Started again by every held request: while they keep coming, one of
    // them runs the refresh within its own display pass instead of the timer
    // making a pass of its own.
    m_held.start(m_interval);
}

void RefreshLimiter::refreshNow()
{
    m_held.stop();
    m_lastRefresh = std::chrono::steady_clock::now();
    m_refresh();
}

} // namespace pexa
