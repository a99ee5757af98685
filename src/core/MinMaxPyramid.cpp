// SPDX-License-Identifier: MIT
#include "core/MinMaxPyramid.h"

#include <algorithm>

namespace pexa {

using pyramid::blockPolls;
using pyramid::levelsFor;

std::size_t MinMaxPyramid::ringCapacity(std::size_t polls)
{
    polls = std::max<std::size_t>(polls, 1);
    const std::size_t levels = levelsFor(polls);
    if (levels == 0)
        return polls;
    const std::uint64_t top = blockPolls(levels - 1);
    return static_cast<std::size_t>((polls + top - 1) / top * top);
}

MinMaxPyramid::MinMaxPyramid(std::size_t ringCapacity)
{
    const std::size_t levels = levelsFor(ringCapacity);
    for (std::size_t level = 0; level < levels; ++level) {
        m_levels.emplace_back(ringCapacity / blockPolls(level));
        if (level > 0)
            m_totals.emplace_back(ringCapacity / blockPolls(level));
    }
}

void MinMaxPyramid::add(std::uint64_t number, std::optional<int> value)
{
    for (std::size_t level = 0; level < m_levels.size(); ++level) {
        const std::uint64_t span = blockPolls(level);
        auto& blocks = m_levels[level];
        Block& block = blocks[(number / span) % blocks.size()];
        if (number % span == 0)
            block = Block{};
        if (value) {
            block.min = std::min(block.min, static_cast<std::int32_t>(*value));
            block.max = std::max(block.max, static_cast<std::int32_t>(*value));
        }
        if (level == 0)
            continue;
        auto& totals = m_totals[level - 1];
        Total& total = totals[(number / span) % totals.size()];
        if (number % span == 0)
            total = Total{};
        if (value) {
            total.sum += *value;
            ++total.count;
        }
    }
}

void MinMaxPyramid::merge(std::optional<ValueRange>& into, int min, int max)
{
    if (!into)
        into = ValueRange{.min = min, .max = max};
    into->min = std::min(into->min, min);
    into->max = std::max(into->max, max);
}

void MinMaxPyramid::mergeBlock(std::optional<ValueRange>& into, std::size_t level,
                               std::uint64_t first) const
{
    const auto& blocks = m_levels[level];
    const Block& block = blocks[(first / blockPolls(level)) % blocks.size()];
    // A block none of whose polls gave the value holds nothing.
    if (block.min <= block.max)
        merge(into, block.min, block.max);
}

std::size_t MinMaxPyramid::bytes() const
{
    std::size_t total = 0;
    for (const auto& blocks : m_levels)
        total += blocks.size() * sizeof(Block);
    for (const auto& totals : m_totals)
        total += totals.size() * sizeof(Total);
    return total;
}

} // namespace pexa
