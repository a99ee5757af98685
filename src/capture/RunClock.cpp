// SPDX-License-Identifier: MIT
#include "capture/RunClock.h"

#include <array>
#include <cstdio>
#include <ctime>

namespace pexa::capture {

using std::chrono::duration_cast;
using std::chrono::microseconds;

RunClock RunClock::startingNow()
{
    return {std::chrono::steady_clock::now(), std::chrono::system_clock::now()};
}

microseconds RunClock::sinceStart(std::chrono::steady_clock::time_point moment) const
{
    return duration_cast<microseconds>(moment - m_steadyStart);
}

std::string RunClock::wallTime(std::chrono::steady_clock::time_point moment) const
{
    const auto wall =
        duration_cast<microseconds>(m_wallStart.time_since_epoch()) + sinceStart(moment);
    auto seconds = duration_cast<std::chrono::seconds>(wall);
    auto fraction = wall - seconds;
    if (fraction < microseconds::zero()) { // before 1970: the fraction counts up from below
        seconds -= std::chrono::seconds(1);
        fraction += std::chrono::seconds(1);
    }
    const std::time_t whole = seconds.count();
    std::tm utc{};
    ::gmtime_r(&whole, &utc);
    std::array<char, sizeof "-2147483648-12-31T23:59:59.999999Z"> text{};
    const auto length =
        std::snprintf(text.data(), text.size(), "%04d-%02d-%02dT%02d:%02d:%02d.%06ldZ",
                      utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min,
                      utc.tm_sec, static_cast<long>(fraction.count()));
    return {text.data(), static_cast<std::size_t>(length)};
}

} // namespace pexa::capture
