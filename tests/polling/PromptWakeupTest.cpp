// SPDX-License-Identifier: MIT
// The thread that runs the poll timer is set up to wake on time with every
// core busy, as the kernel reports it for the thread: the timer slack of its
// timed waits and the time slice it asked the scheduler for.

#include "posix/PromptWakeup.h"
#include "platform/Timer.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>

using namespace pexa;

namespace {

posix::SchedAttributes schedulingOfThisThread()
{
    posix::SchedAttributes attributes{};
    ::syscall(SYS_sched_getattr, 0, &attributes, static_cast<unsigned>(sizeof attributes), 0U);
    return attributes;
}

TEST(PromptWakeupTest, ThreadOfAPollTimerHasTheLeastTimerSlackAndTheShortestSlice)
{
    const auto timer = Timer::scheduledTimer(std::chrono::milliseconds(50), [] {});
    EXPECT_EQ(::prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0),
              static_cast<int>(posix::kPromptTimerSlackNanoseconds));
    const posix::SchedAttributes attributes = schedulingOfThisThread();
    EXPECT_EQ(attributes.sched_policy, static_cast<unsigned>(SCHED_OTHER));
    EXPECT_EQ(attributes.sched_nice, 0);
    EXPECT_EQ(attributes.sched_runtime, posix::kPromptSliceNanoseconds);
    timer->invalidate();
}

} // namespace
