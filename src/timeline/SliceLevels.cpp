// SPDX-License-Identifier: MIT
#include "timeline/SliceLevels.h"

#include "core/PyramidClimb.h"
#include "protocol/Frame.h"

#include <algorithm>

namespace pexa {

void SliceLevels::Sum::add(const Sum& other)
{
    for (std::size_t k = 0; k < samples.size(); ++k)
        samples.at(k) += other.samples.at(k);
    frames += other.frames;
}

SliceLevels::Sum SliceLevels::pollSum(const HistorySource& source, std::uint64_t poll) const
{
    Sum sum;
    const auto frame = source.poll(poll).frame();
    if (frame.size() != frame::kSize)
        return sum;
    const frame::SliceSamples line = frame::samplesOf(m_slice, frame.first<frame::kSize>());
    std::ranges::copy(line, sum.samples.begin());
    sum.frames = 1;
    return sum;
}

void SliceLevels::catchUp(const HistorySource& source, frame::Slice slice)
{
    if (slice != m_slice || m_next > source.endPoll()) {
        m_slice = slice;
        m_next = 0;
        m_levels = {};
    }
    if (m_next < source.firstPoll()) {
        m_next = source.firstPoll();
        for (Level& level : m_levels)
            level.blocks.clear();
    }
    forgetBefore(source.firstPoll());
    for (; m_next < source.endPoll(); ++m_next)
        add(m_next, pollSum(source, m_next));
}

void SliceLevels::add(std::uint64_t poll, const Sum& sum)
{
    for (std::size_t k = 0; k < m_levels.size(); ++k) {
        Level& level = m_levels.at(k);
        const std::uint64_t block = poll / pyramid::blockPolls(k);
        if (level.blocks.empty())
            level.base = block;
        // A block begun by a later poll than its first is never whole inside
        // a held span, so never read: it may start empty.
        while (level.base + level.blocks.size() <= block)
            level.blocks.emplace_back();
        level.blocks.at(block - level.base).add(sum);
    }
}

void SliceLevels::forgetBefore(std::uint64_t firstPoll)
{
    for (std::size_t k = 0; k < m_levels.size(); ++k) {
        Level& level = m_levels.at(k);
        const std::uint64_t firstWhole = firstPoll / pyramid::blockPolls(k);
        while (!level.blocks.empty() && level.base < firstWhole) {
            level.blocks.pop_front();
            ++level.base;
        }
    }
}

std::optional<frame::SliceSamples> SliceLevels::meanOf(const HistorySource& source,
                                                       std::uint64_t first, std::uint64_t end) const
{
    Sum total;
    pyramid::climb(first, end, m_levels.size(), [&](std::size_t step, std::uint64_t at) {
        if (step == 0) {
            total.add(pollSum(source, at));
            return;
        }
        const Level& level = m_levels.at(step - 1);
        total.add(level.blocks.at((at / pyramid::blockPolls(step - 1)) - level.base));
    });
    if (total.frames == 0)
        return std::nullopt;
    frame::SliceSamples mean{};
    for (std::size_t k = 0; k < mean.size(); ++k)
        mean.at(k) =
            static_cast<std::uint8_t>((total.samples.at(k) + (total.frames / 2)) / total.frames);
    return mean;
}

} // namespace pexa
