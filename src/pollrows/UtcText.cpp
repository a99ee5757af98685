// SPDX-License-Identifier: MIT
#include "pollrows/UtcText.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <ctime>
#include <limits>

namespace pexa::poll_rows {

namespace {
using std::chrono::duration_cast;
using std::chrono::microseconds;

constexpr int kTmYearBase = 1900;
constexpr int kFractionDigits = 6;

// number in at least Width characters, zeros in front and, for a year
// before year 0, a minus sign before them, as printf's "%0*d" writes it.
template <int Width> void appendDigits(std::string& text, std::int64_t number)
{
    int width = Width;
    std::array<char, std::numeric_limits<std::int64_t>::digits10 + 2> digits{};
    auto* const end =
        std::to_chars(digits.data(), digits.data() + digits.size(), number < 0 ? -number : number)
            .ptr;
    const auto length = static_cast<int>(end - digits.data());
    if (number < 0) {
        text += '-';
        --width;
    }
    text.append(static_cast<std::size_t>(std::max(0, width - length)), '0');
    text.append(digits.data(), end);
}
} // namespace

std::string utcText(WallTime at)
{
    const microseconds wall = at.time_since_epoch();
    auto seconds = duration_cast<std::chrono::seconds>(wall);
    auto fraction = wall - seconds;
    if (fraction < microseconds::zero()) { // before 1970: the fraction counts up from below
        seconds -= std::chrono::seconds(1);
        fraction += std::chrono::seconds(1);
    }
    const std::time_t whole = seconds.count();
    std::tm utc{};
    ::gmtime_r(&whole, &utc);
    // By hand rather than by snprintf: a line of every poll carries one.
    std::string text;
    text.reserve(sizeof "2026-12-26T03:14:27.123456Z");
    appendDigits<4>(text, utc.tm_year + kTmYearBase);
    text += '-';
    appendDigits<2>(text, utc.tm_mon + 1);
    text += '-';
    appendDigits<2>(text, utc.tm_mday);
    text += 'T';
    appendDigits<2>(text, utc.tm_hour);
    text += ':';
    appendDigits<2>(text, utc.tm_min);
    text += ':';
    appendDigits<2>(text, utc.tm_sec);
    text += '.';
    appendDigits<kFractionDigits>(text, fraction.count());
    text += 'Z';
    return text;
}

} // namespace pexa::poll_rows
