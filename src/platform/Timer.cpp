// SPDX-License-Identifier: MIT
#include "platform/Timer.h"

#include <QTimer>

#include <sched.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace pexa {

namespace {
// The thread that runs a timer's ticks wakes on time even with every core
// busy: a timer slack of one nanosecond instead of the default 50 us for
// its timed waits, and a time slice shorter than a CPU-bound task's, which
// lets it preempt one at once when it wakes, yet long enough for a whole
// display pass to run at a stretch. The thread's CPU share stays that of
// any other.
void wakePromptly()
{
    thread_local const bool done = [] {
        ::prctl(PR_SET_TIMERSLACK, Timer::kTimerSlackNanoseconds, 0, 0, 0);
        SchedAttributes attributes{};
        attributes.size = sizeof attributes;
        attributes.sched_policy = SCHED_OTHER;
        attributes.sched_runtime = Timer::kSliceNanoseconds;
        // Best effort: a kernel without custom slices keeps its default.
        ::syscall(SYS_sched_setattr, 0, &attributes, 0U);
        return true;
    }();
    (void)done;
}
} // namespace

std::shared_ptr<Timer> Timer::scheduledTimer(Interval interval, std::function<void()> tick)
{
    return std::make_shared<Timer>(Scheduling{}, interval, std::move(tick));
}

Timer::Timer(Scheduling /*scheduling*/, Interval interval, std::function<void()> tick)
    : m_timer(std::make_unique<QTimer>())
{
    wakePromptly();
    // Precise: a coarse timer may stretch 50 ms by up to 5 %.
    m_timer->setTimerType(Qt::PreciseTimer);
    m_timer->setInterval(std::chrono::round<std::chrono::milliseconds>(interval));
    QObject::connect(m_timer.get(), &QTimer::timeout, std::move(tick));
    m_timer->start();
}

Timer::~Timer() = default;

void Timer::invalidate()
{
    m_timer->stop();
}

bool Timer::isValid() const
{
    return m_timer->isActive();
}

} // namespace pexa
