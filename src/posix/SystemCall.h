// SPDX-License-Identifier: MIT
#pragma once

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <string>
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

// A time-out for ppoll() and the like; a span already past waits not at all.
inline timespec timespecOf(std::chrono::nanoseconds span)
{
    span = std::max(span, std::chrono::nanoseconds::zero());
    const auto whole = std::chrono::duration_cast<std::chrono::seconds>(span);
    return {static_cast<time_t>(whole.count()), static_cast<long>((span - whole).count())};
}

inline std::error_code lastError()
{
    return {errno, std::system_category()};
}

// The step that failed and errno's text, worded as std::system_error words
// them: "cannot open /dev/pts/3: Permission denied".
inline std::string lastErrorIn(const std::string& step)
{
    return step + ": " + lastError().message();
}

} // namespace pexa::posix
