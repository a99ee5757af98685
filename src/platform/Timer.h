// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

class QTimer;

namespace pexa {

// The kernel's struct sched_attr as sched_setattr(2) and sched_getattr(2)
// take it (its first version); the C library has no declaration of it.
struct SchedAttributes
{
    std::uint32_t size;
    std::uint32_t sched_policy;
    std::uint64_t sched_flags;
    std::int32_t sched_nice;
    std::uint32_t sched_priority;
    std::uint64_t sched_runtime;
    std::uint64_t sched_deadline;
    std::uint64_t sched_period;
};

// A repeating timer on the main thread's event loop. The first tick comes one
// interval after scheduling. Ticks that fall due while the loop is busy are
// not queued: one tick follows as soon as the loop is free, then the timer
// keeps to its schedule. Making one sets the thread up to wake promptly, for
// its ticks and for the waits inside them, however busy the machine.
class Timer
{
public:
    using Interval = std::chrono::duration<double>;

    // The calling thread's timer slack and scheduler time slice once a timer
    // is made.
    static constexpr unsigned long kTimerSlackNanoseconds = 1;
    static constexpr unsigned long long kSliceNanoseconds = 1'500'000;

    static std::shared_ptr<Timer> scheduledTimer(Interval interval, std::function<void()> tick);

private:
    // Only scheduledTimer() can make one.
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
    void invalidate();
    bool isValid() const;

private:
    std::unique_ptr<QTimer> m_timer;
};

} // namespace pexa
