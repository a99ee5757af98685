// SPDX-License-Identifier: MIT
// The thread that runs the poll timer is set up to wake on time with every
// core busy, as the kernel reports it for the thread: the timer slack of its
// timed waits and the time slice it asked the scheduler for.

#include "posix/PromptWakeup.h"
#include "platform/Timer.h"
#include "support/ProcessState.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/prctl.h>

#include <chrono>

using namespace pexa;

namespace {

TEST(PromptWakeupTest, ThreadOfAPollTimerHasTheLeastTimerSlackAndTheShortestSlice)
{
    const auto timer = Timer::repeating(std::chrono::milliseconds(50), [] {});
    EXPECT_EQ(::prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0),
              static_cast<int>(posix::kPromptTimerSlackNanoseconds));
    const posix::SchedAttributes attributes = test::schedulingOf(0);
    EXPECT_EQ(attributes.sched_policy, static_cast<unsigned>(SCHED_OTHER));
    EXPECT_EQ(attributes.sched_nice, 0);
    EXPECT_EQ(attributes.sched_runtime, posix::kPromptSliceNanoseconds);
    timer->stop();
}

} // namespace
