// SPDX-License-Identifier: MIT
// The simulator stands in for a device, whose timing the host's load does not
// touch: its serving thread is set up to wake promptly, as the kernel reports
// it for that thread.

#include "pexa-sim/SimulatedDevice.h"
#include "posix/PromptWakeup.h"
#include "support/ProcessState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace pexa::test {
namespace {

// The time slices that the process's threads other than this one asked for.
std::vector<std::uint64_t> slicesOfOtherThreads()
{
    std::vector<std::uint64_t> slices;
    const auto self = static_cast<long>(::syscall(SYS_gettid));
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        const long tid = std::stol(task.path().filename().string());
        if (tid == self)
            continue;
        slices.push_back(schedulingOf(tid).sched_runtime);
    }
    return slices;
}

TEST(ServingThreadTest, WakesPromptly)
{
    sim::SimulatedDevice device(sim::SimOptions{});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    auto prompt = [] {
        const auto slices = slicesOfOtherThreads();
        return std::find(slices.begin(), slices.end(), posix::kPromptSliceNanoseconds) !=
               slices.end();
    };
    while (!prompt() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(prompt()) << "no thread asked for a " << posix::kPromptSliceNanoseconds
                          << " ns slice";
}

} // namespace
} // namespace pexa::test
