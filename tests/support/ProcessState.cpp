// SPDX-License-Identifier: MIT
#include "support/ProcessState.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace pexa::test {

namespace {
// Reports what the running process holds, for tests that look for leaked descriptors, growing
// memory or wrong scheduling. The descriptor functions all resolve the links in this folder, and
// the counts are taken from the one filtered list.
const std::filesystem::path kDescriptors = "/proc/self/fd";

std::string targetOf(const std::filesystem::path& entry)
{
    // With an error code passed, a link that has vanished gives an empty path instead of an
    // exception.
    std::error_code closed;
    return std::filesystem::read_symlink(entry, closed).string();
}
} // namespace

std::string descriptorTarget(int fd)
{
    return targetOf(kDescriptors / std::to_string(fd));
}

std::vector<std::string> descriptorTargets()
{
    std::vector<std::string> targets;
    for (const auto& entry : std::filesystem::directory_iterator(kDescriptors)) {
        // Another thread may close a descriptor between the listing and this;
        // the listing's own descriptor is gone by now and reads as closed.
        const auto target = targetOf(entry.path());
        if (!target.empty() && target != "anon_inode:[eventfd]")
            targets.push_back(target);
    }
    std::ranges::sort(targets);
    return targets;
}

std::size_t openDescriptorCount()
{
    return descriptorTargets().size();
}

int descriptorsOn(const std::string& path)
{
    // Compares text with the link's target, so path must be absolute and free of symbolic links to
    // match.
    return static_cast<int>(std::ranges::count(descriptorTargets(), path));
}

void expectFlatResidentSize(std::size_t atStart, std::size_t afterWarmUp, std::size_t atEnd,
                            std::size_t slack)
{
    // The shift turns bytes into KiB; the signed casts let a shrinking process print a negative
    // change.
    std::printf("resident KiB: %zu at start, %zu after warm-up, %zu at the end (%+lld)\n",
                atStart >> 10, afterWarmUp >> 10, atEnd >> 10,
                (static_cast<long long>(atEnd) - static_cast<long long>(afterWarmUp)) / 1024);
#if defined(__SANITIZE_ADDRESS__)
    constexpr bool kBounded = false;
#else
    constexpr bool kBounded = true;
#endif
    // Only growth since the warm-up counts; atStart is merely printed, and a smaller end passes.
    if (kBounded) {
        EXPECT_LE(atEnd, afterWarmUp + slack);
    }
}

posix::SchedAttributes schedulingOf(long tid)
{
    posix::SchedAttributes attributes{};
    // The size tells the kernel how much of the structure it may fill.
    if (::syscall(SYS_sched_getattr, tid, &attributes, static_cast<unsigned>(sizeof attributes),
                  0U) != 0)
        return {};
    return attributes;
}

} // namespace pexa::test
