// SPDX-License-Identifier: MIT
#pragma once

#include <cerrno>
#include <string>
#include <system_error>

namespace pexa::sys {

// Runs a system call again while a signal interrupts it.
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

} // namespace pexa::sys
