// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

namespace pexa::posix {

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

// What a thread set up to wake promptly gets.
constexpr unsigned long kPromptTimerSlackNanoseconds = 1;
constexpr unsigned long long kPromptSliceNanoseconds = 1'500'000;

// Sets the calling thread up to wake on time even with every core busy: a
// timer slack of one nanosecond instead of the default 50 us for its timed
// waits, and a time slice shorter than a CPU-bound task's, which lets it
// preempt one at once when it wakes, yet long enough for a display pass or a
// reply to run at a stretch. The thread's CPU share stays that of any other.
// Best effort: a kernel without custom slices keeps its default.
void wakePromptly();

} // namespace pexa::posix
