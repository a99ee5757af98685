// SPDX-License-Identifier: MIT
#include "posix/QuitRequest.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <mutex>
#include <sys/eventfd.h>
#include <unistd.h>

namespace pexa::posix {

namespace {
// Lock-free atomics only: requestQuit() runs in signal handlers.
std::atomic<bool> requested{false};
std::atomic<int> descriptor{-1};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

void signalDescriptor(int fd) noexcept
{
    const int savedErrno = errno;
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(fd, &one, sizeof one);
    errno = savedErrno;
}
} // namespace

void requestQuit() noexcept
{
    // The flag before the descriptor is looked at, and the descriptor made
    // before the flag is looked at (quitRequestDescriptor): whichever comes
    // second sees the other, so no wait sleeps through a request.
    requested.store(true);
    if (const int fd = descriptor.load(); fd >= 0)
        signalDescriptor(fd);
}

bool quitRequested() noexcept
{
    return requested.load();
}

int quitRequestDescriptor()
{
    static std::once_flag made;
    std::call_once(made, [] {
        // Never read, so it stays ready once signalled. Never closed: waits
        // on any thread may poll it until the process ends.
        const int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        descriptor.store(fd);
        if (fd >= 0 && requested.load())
            signalDescriptor(fd);
    });
    return descriptor.load();
}

} // namespace pexa::posix
