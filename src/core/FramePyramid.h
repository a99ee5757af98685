// SPDX-License-Identifier: MIT
#pragma once

#include "core/HistorySource.h"
#include "core/PyramidClimb.h"
#include "protocol/Frame.h"
#include "protocol/FrameSlice.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <vector>

namespace pexa {

// Each frame sample's least, greatest and sum over the whole frames of
// aligned blocks of 4096 polls and more, with the same of the rows' and the
// columns' mean lines, so that any frame::Slice's figures over a span take
// its whole blocks and scan the frames only at its ragged ends. Smaller
// blocks are not kept: at about 2.9 KB a block they would cost far more
// than the few thousand frames they save reading. A block is begun afresh by
// its first poll, as in MinMaxPyramid.
class FramePyramid
{
public:
    // For a ring of MinMaxPyramid::ringCapacity(polls).
    explicit FramePyramid(std::size_t ringCapacity);

    // frame: the poll's whole frame, or nothing.
    void add(std::uint64_t number, std::span<const std::uint8_t> frame);
    // Over the polls from first to end, all of them held; frameOf(number)
    // gives one's whole frame or nothing.
    template <typename FrameOf>
    std::optional<SliceStats> stats(frame::Slice slice, std::uint64_t first, std::uint64_t end,
                                    const FrameOf& frameOf) const;
    std::size_t bytes() const;

private:
    // A frame's samples, then its rows' mean line, then its columns'.
    static constexpr std::size_t kRowsMean = frame::kSize;
    static constexpr std::size_t kColumnsMean = kRowsMean + frame::kSide;
    static constexpr std::size_t kLines = kColumnsMean + frame::kSide;
    static constexpr std::size_t kFirstKept = 3; // the level of 4096 polls

    struct Block
    {
        Block() { low.fill(std::numeric_limits<std::uint8_t>::max()); }
        std::array<std::uint8_t, kLines> low{};
        std::array<std::uint8_t, kLines> high{};
        std::array<std::uint64_t, kLines> sum{};
        std::uint32_t frames = 0;
    };
    // What a slice's figures are gathered into.
    struct Gathered
    {
        Gathered() { low.fill(std::numeric_limits<std::uint8_t>::max()); }
        frame::SliceSamples low{};
        frame::SliceSamples high{};
        std::array<std::uint64_t, frame::kSide> sum{};
        std::uint64_t frames = 0;
    };

    static std::array<std::uint8_t, kLines> linesOf(std::span<const std::uint8_t> frame);
    // Where each of the slice's samples is among a frame's lines.
    static std::array<std::size_t, frame::kSide> placesOf(frame::Slice slice);
    static void gatherFrame(Gathered& into, frame::Slice slice,
                            std::span<const std::uint8_t> frame);
    void gatherBlock(Gathered& into, const std::array<std::size_t, frame::kSide>& places,
                     std::size_t level, std::uint64_t first) const;

    std::size_t m_levelCount;
    // Empty below kFirstKept.
    std::vector<std::vector<Block>> m_levels;
};

template <typename FrameOf>
std::optional<SliceStats> FramePyramid::stats(frame::Slice slice, std::uint64_t first,
                                              std::uint64_t end, const FrameOf& frameOf) const
{
    const auto places = placesOf(slice);
    Gathered gathered;
    pyramid::climb(first, end, m_levelCount, [&](std::size_t step, std::uint64_t at) {
        if (step > kFirstKept) {
            gatherBlock(gathered, places, step - 1, at);
            return;
        }
        const std::uint64_t polls = step == 0 ? 1 : pyramid::blockPolls(step - 1);
        for (std::uint64_t n = at; n < at + polls; ++n)
            gatherFrame(gathered, slice, frameOf(n));
    });
    if (gathered.frames == 0)
        return std::nullopt;
    SliceStats stats;
    stats.min = gathered.low;
    stats.max = gathered.high;
    for (std::size_t k = 0; k < frame::kSide; ++k)
        stats.mean.at(k) =
            static_cast<double>(gathered.sum.at(k)) / static_cast<double>(gathered.frames);
    return stats;
}

} // namespace pexa
