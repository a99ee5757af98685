// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>

namespace pexa::pyramid {

// Blocks of a pyramid over polls: level k's span kFanOut^(k + 1) polls,
// aligned on multiples of that.
inline constexpr std::uint64_t kFanOut = 8;

constexpr std::uint64_t blockPolls(std::size_t level)
{
    std::uint64_t polls = kFanOut;
    for (std::size_t k = 0; k < level; ++k)
        polls *= kFanOut;
    return polls;
}

// The levels a ring of polls has: while the top one still has kFanOut
// blocks or more.
constexpr std::size_t levelsFor(std::size_t polls)
{
    std::size_t levels = 0;
    for (std::uint64_t span = kFanOut * kFanOut; span <= polls; span *= kFanOut)
        ++levels;
    return levels;
}

// Calls take(step, at) for pieces that tile first to end: at step 0 single
// polls, at step s > 0 the whole blocks of level s - 1 (kFanOut^s polls from
// at). It climbs while the ends are ragged: at each step a few pieces of the
// step's size from each end, until both ends sit on the next size; levels
// is how many levels of blocks there are, the top one taking all between.
template <typename Take>
void climb(std::uint64_t first, std::uint64_t end, std::size_t levels, const Take& take)
{
    std::uint64_t piece = 1;
    for (std::size_t step = 0; first < end; ++step, piece *= kFanOut) {
        const bool top = step == levels;
        const std::uint64_t next = piece * kFanOut;
        while (first < end && (top || first % next != 0)) {
            take(step, first);
            first += piece;
        }
        while (end > first && end % next != 0) {
            end -= piece;
            take(step, end);
        }
    }
}

} // namespace pexa::pyramid
