// SPDX-License-Identifier: MIT
#include "platform/Timer.h"

#include "posix/PromptWakeup.h"

#include <QTimer>

namespace pexa {

std::shared_ptr<Timer> Timer::repeating(Interval interval, std::function<void()> tick)
{
    return std::make_shared<Timer>(Scheduling{}, interval, std::move(tick));
}

Timer::Timer(Scheduling /*scheduling*/, Interval interval, std::function<void()> tick)
    : m_timer(std::make_unique<QTimer>())
{
    // The thread that runs the ticks wakes on time even with every core
    // busy, for its ticks and for the waits inside them.
    posix::wakePromptly();
    // Precise: a coarse timer may stretch 50 ms by up to 5 %.
    m_timer->setTimerType(Qt::PreciseTimer);
    m_timer->setInterval(std::chrono::round<std::chrono::milliseconds>(interval));
    QObject::connect(m_timer.get(), &QTimer::timeout, std::move(tick));
    m_timer->start();
}

Timer::~Timer() = default;

void Timer::stop()
{
    m_timer->stop();
}

bool Timer::isRunning() const
{
    return m_timer->isActive();
}

} // namespace pexa
