// SPDX-License-Identifier: MIT
#pragma once

#include <QTimer>

#include <chrono>
#include <functional>

namespace pexa {

// Runs a refresh at most once an interval, so that a figure which changes
// with every poll stays readable and costs no repaint that nobody could read.
// A request an interval or more after the last refresh runs it at once; one
// sooner is held, and runs with a later request or, once the requests stop,
// an interval after the last of them, so what is shown is never older than
// that. Main thread only.
class RefreshLimiter
{
public:
    using Interval = std::chrono::milliseconds;

    RefreshLimiter(Interval interval, std::function<void()> refresh);

    void request();
    // Runs the refresh at once and drops any held request.
    void refreshNow();

private:
    Interval m_interval;
    std::function<void()> m_refresh;
    std::chrono::steady_clock::time_point m_lastRefresh;
    QTimer m_held;
};

} // namespace pexa
