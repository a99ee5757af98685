// SPDX-License-Identifier: MIT
#pragma once

#include "core/HistorySource.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace pexa {

// The least and greatest of one value over aligned blocks of 8, 64, 512…
// polls, kept beside a ring of the polls themselves: a span's range takes
// the whole blocks inside it and reads the ring only at its ragged ends, a
// few dozen reads whatever its length. A block is begun afresh by its first
// poll, so the blocks the ring has overwritten or a clear left half full are
// never whole inside a held span and never read.
class MinMaxPyramid
{
public:
    static constexpr std::uint64_t kFanOut = 8;

    // The ring's capacity for at least polls: a whole number of the top
    // level's blocks.
    static std::size_t ringCapacity(std::size_t polls);
    // For a ring of ringCapacity(polls).
    explicit MinMaxPyramid(std::size_t ringCapacity);

    void add(std::uint64_t number, std::optional<int> value);
    // Over the polls from first to end, all of them held; value(number)
    // reads one of them.
    template <typename ValueOf>
    std::optional<ValueRange> range(std::uint64_t first, std::uint64_t end,
                                    const ValueOf& value) const;
    std::size_t bytes() const;

private:
    struct Block
    {
        std::int32_t min = std::numeric_limits<std::int32_t>::max();
        std::int32_t max = std::numeric_limits<std::int32_t>::min();
    };
    static void merge(std::optional<ValueRange>& into, int min, int max);
    void mergeBlock(std::optional<ValueRange>& into, std::size_t level, std::uint64_t first) const;
    static std::uint64_t blockPolls(std::size_t level);

    // Level k's blocks span kFanOut^(k + 1) polls.
    std::vector<std::vector<Block>> m_levels;
};

template <typename ValueOf>
std::optional<ValueRange> MinMaxPyramid::range(std::uint64_t first, std::uint64_t end,
                                               const ValueOf& value) const
{
    std::optional<ValueRange> found;
    // Climbs while the ends are ragged: at each step a few pieces of the
    // step's size from each end, until both ends sit on the next size.
    std::uint64_t piece = 1;
    for (std::size_t step = 0; first < end; ++step, piece *= kFanOut) {
        const bool top = step == m_levels.size();
        const std::uint64_t next = piece * kFanOut;
        const auto take = [&](std::uint64_t at) {
            if (step == 0) {
                if (const std::optional<int> v = value(at))
                    merge(found, *v, *v);
            } else {
                mergeBlock(found, step - 1, at);
            }
        };
        while (first < end && (top || first % next != 0)) {
            take(first);
            first += piece;
        }
        while (end > first && end % next != 0) {
            end -= piece;
            take(end);
        }
    }
    return found;
}

} // namespace pexa
