// SPDX-License-Identifier: MIT
#pragma once

#include "core/HistorySource.h"
#include "core/PyramidClimb.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace pexa {

// The least and greatest of one value over aligned blocks of 8, 64, 512…
// polls, kept beside a ring of the polls themselves: a span's range takes
// the whole blocks inside it and reads the ring only at its ragged ends, a
// few dozen reads whatever its length. Blocks of 64 polls and more also
// keep the value's sum and how many polls gave it, for a span's mean; the
// blocks of 8 do without, as they would cost 2 bytes a poll and value and
// their polls are few. A block is begun afresh by its first poll, so the
// blocks the ring has overwritten or a clear left half full are never whole
// inside a held span and never read.
class MinMaxPyramid
{
public:
    static constexpr std::uint64_t kFanOut = pyramid::kFanOut;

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
    // The same with the mean, in as few reads give or take a block's polls
    // at each end.
    template <typename ValueOf>
    std::optional<ValueStats> stats(std::uint64_t first, std::uint64_t end,
                                    const ValueOf& value) const;
    std::size_t bytes() const;

private:
    struct Block
    {
        std::int32_t min = std::numeric_limits<std::int32_t>::max();
        std::int32_t max = std::numeric_limits<std::int32_t>::min();
    };
    struct Total
    {
        std::int64_t sum = 0;
        std::uint32_t count = 0;
    };
    static void merge(std::optional<ValueRange>& into, int min, int max);
    void mergeBlock(std::optional<ValueRange>& into, std::size_t level, std::uint64_t first) const;
    // Level k's blocks span kFanOut^(k + 1) polls; m_totals[k - 1] is level
    // k's sums.
    std::vector<std::vector<Block>> m_levels;
    std::vector<std::vector<Total>> m_totals;
};

template <typename ValueOf>
std::optional<ValueRange> MinMaxPyramid::range(std::uint64_t first, std::uint64_t end,
                                               const ValueOf& value) const
{
    std::optional<ValueRange> found;
    pyramid::climb(first, end, m_levels.size(), [&](std::size_t step, std::uint64_t at) {
        if (step == 0) {
            if (const std::optional<int> v = value(at))
                merge(found, *v, *v);
        } else {
            mergeBlock(found, step - 1, at);
        }
    });
    return found;
}

template <typename ValueOf>
std::optional<ValueStats> MinMaxPyramid::stats(std::uint64_t first, std::uint64_t end,
                                               const ValueOf& value) const
{
    std::optional<ValueRange> found;
    Total total;
    const auto takePoll = [&](std::uint64_t at) {
        if (const std::optional<int> v = value(at)) {
            merge(found, *v, *v);
            total.sum += *v;
            ++total.count;
        }
    };
    pyramid::climb(first, end, m_levels.size(), [&](std::size_t step, std::uint64_t at) {
        if (step == 0) {
            takePoll(at);
        } else if (step == 1) {
            for (std::uint64_t n = at; n < at + kFanOut; ++n)
                takePoll(n);
        } else {
            mergeBlock(found, step - 1, at);
            const auto& totals = m_totals[step - 2];
            const Total& block = totals[(at / pyramid::blockPolls(step - 1)) % totals.size()];
            total.sum += block.sum;
            total.count += block.count;
        }
    });
    if (!found)
        return std::nullopt;
    return ValueStats{.min = found->min,
                      .max = found->max,
                      .mean = static_cast<double>(total.sum) / static_cast<double>(total.count)};
}

} // namespace pexa
