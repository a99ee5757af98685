// SPDX-License-Identifier: MIT
#include "posix/PromptWakeup.h"

#include <sched.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace pexa::posix {

// Sets the calling thread's timer slack, then its slice under the normal policy. Both results are
// dropped, so a refusal leaves the thread running as before.
void wakePromptly()
{
    ::prctl(PR_SET_TIMERSLACK, kPromptTimerSlackNanoseconds, 0, 0, 0);
    SchedAttributes attributes{};
    attributes.size = sizeof attributes;
    attributes.sched_policy = SCHED_OTHER;
    attributes.sched_runtime = kPromptSliceNanoseconds;
    ::syscall(SYS_sched_setattr, 0, &attributes, 0U);
}

} // namespace pexa::posix
