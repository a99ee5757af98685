// SPDX-License-Identifier: MIT
#pragma once

#include <QCoreApplication>
#include <QTimer>

#include <chrono>

namespace pexa::test {

// Runs the event loop until a sentinel timer, due `after` from now, fires;
// false if it has not after ten seconds. Qt runs the timers that are due in
// the order they fell due, so every tick of a timer due before the sentinel
// has come by then, however loaded the machine: what has not happened by
// then did not happen in that time.
inline bool runPast(std::chrono::milliseconds after)
{
    using SteadyClock = std::chrono::steady_clock;
    bool fired = false;
    QTimer::singleShot(after, Qt::PreciseTimer, [&] { fired = true; });
    const auto deadline = SteadyClock::now() + after + std::chrono::seconds(10);
    while (!fired && SteadyClock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return fired;
}

} // namespace pexa::test
