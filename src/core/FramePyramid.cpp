// SPDX-License-Identifier: MIT
#include "core/FramePyramid.h"

namespace pexa {

FramePyramid::FramePyramid(std::size_t ringCapacity)
    : m_levelCount(pyramid::levelsFor(ringCapacity)), m_levels(m_levelCount)
{
    for (std::size_t level = kFirstKept; level < m_levelCount; ++level)
        m_levels.at(level).resize(ringCapacity / pyramid::blockPolls(level));
}

std::array<std::uint8_t, FramePyramid::kLines>
FramePyramid::linesOf(std::span<const std::uint8_t> frame)
{
    std::array<std::uint8_t, kLines> lines{};
    const std::span<const std::uint8_t, frame::kSize> whole(frame.data(), frame::kSize);
    std::copy(whole.begin(), whole.end(), lines.begin());
    const auto rows = frame::samplesOf({.kind = frame::Slice::Kind::RowsMean, .index = 0}, whole);
    const auto columns =
        frame::samplesOf({.kind = frame::Slice::Kind::ColumnsMean, .index = 0}, whole);
    std::copy(rows.begin(), rows.end(), lines.begin() + kRowsMean);
    std::copy(columns.begin(), columns.end(), lines.begin() + kColumnsMean);
    return lines;
}

std::array<std::size_t, frame::kSide> FramePyramid::placesOf(frame::Slice slice)
{
    std::array<std::size_t, frame::kSide> places{};
    for (std::size_t k = 0; k < frame::kSide; ++k) {
        switch (slice.kind) {
        case frame::Slice::Kind::Row:
            places.at(k) = (k * frame::kSide) + slice.index;
            break;
        case frame::Slice::Kind::Column:
            places.at(k) = (slice.index * frame::kSide) + k;
            break;
        case frame::Slice::Kind::RowsMean:
            places.at(k) = kRowsMean + k;
            break;
        case frame::Slice::Kind::ColumnsMean:
            places.at(k) = kColumnsMean + k;
            break;
        }
    }
    return places;
}

void FramePyramid::add(std::uint64_t number, std::span<const std::uint8_t> frame)
{
    const bool whole = frame.size() == frame::kSize;
    const auto lines = whole ? linesOf(frame) : std::array<std::uint8_t, kLines>{};
    for (std::size_t level = kFirstKept; level < m_levelCount; ++level) {
        const std::uint64_t span = pyramid::blockPolls(level);
        auto& blocks = m_levels.at(level);
        Block& block = blocks[(number / span) % blocks.size()];
        if (number % span == 0)
            block = Block{};
        if (!whole)
            continue;
        for (std::size_t i = 0; i < kLines; ++i) {
            block.low[i] = std::min(block.low[i], lines[i]);
            block.high[i] = std::max(block.high[i], lines[i]);
            block.sum[i] += lines[i];
        }
        ++block.frames;
    }
}

void FramePyramid::gatherFrame(Gathered& into, frame::Slice slice,
                               std::span<const std::uint8_t> frame)
{
    if (frame.size() != frame::kSize)
        return;
    const auto line = frame::samplesOf(
        slice, std::span<const std::uint8_t, frame::kSize>(frame.data(), frame::kSize));
    for (std::size_t k = 0; k < frame::kSide; ++k) {
        const std::uint8_t sample = line.at(k);
        into.low.at(k) = std::min(into.low.at(k), sample);
        into.high.at(k) = std::max(into.high.at(k), sample);
        into.sum.at(k) += sample;
    }
    ++into.frames;
}

void FramePyramid::gatherBlock(Gathered& into, const std::array<std::size_t, frame::kSide>& places,
                               std::size_t level, std::uint64_t first) const
{
    const auto& blocks = m_levels.at(level);
    const Block& block = blocks[(first / pyramid::blockPolls(level)) % blocks.size()];
    if (block.frames == 0)
        return;
    for (std::size_t k = 0; k < frame::kSide; ++k) {
        const std::size_t place = places.at(k);
        into.low.at(k) = std::min(into.low.at(k), block.low.at(place));
        into.high.at(k) = std::max(into.high.at(k), block.high.at(place));
        into.sum.at(k) += block.sum.at(place);
    }
    into.frames += block.frames;
}

std::size_t FramePyramid::bytes() const
{
    std::size_t total = 0;
    for (const auto& blocks : m_levels)
        total += blocks.size() * sizeof(Block);
    return total;
}

} // namespace pexa
