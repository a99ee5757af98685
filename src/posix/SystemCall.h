// SPDX-License-Identifier: MIT
#pragma once

#include <cerrno>
#include <system_error>

namespace pexa::posix {

// Runs a system call again while a signal interrupts it. Not for calls that
// wait with a time-out: a restart would begin the wait afresh.
template <typename Call> auto retryOnInterrupt(Call call)
{
    for (;;) {
        auto result = call();
        if (!(result == -1 && errno == EINTR))
            return result;
    }
}

inline std::error_code lastError()
{
    return {errno, std::system_category()};
}

} // namespace pexa::posix
