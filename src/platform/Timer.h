// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <functional>
#include <memory>

class QTimer;

namespace pexa {

// A repeating timer on the main thread's event loop. The first tick comes one
// interval after scheduling. Ticks that fall due while the loop is busy are
// not queued: one tick follows as soon as the loop is free, then the timer
// keeps to its schedule. Making one sets the thread up to wake promptly
// (posix::wakePromptly()), for its ticks and for the waits inside them,
// however busy the machine.
class Timer
{
public:
    using Interval = std::chrono::duration<double>;

    static std::shared_ptr<Timer> repeating(Interval interval, std::function<void()> tick);

private:
    // Only repeating() can make one.
    struct Scheduling
    {
        explicit Scheduling() = default;
    };

public:
    Timer(Scheduling, Interval interval, std::function<void()> tick);
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    // No further ticks. A second call does nothing.
    void stop();
    bool isRunning() const;

private:
    std::unique_ptr<QTimer> m_timer;
};

} // namespace pexa
