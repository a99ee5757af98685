// SPDX-License-Identifier: MIT
#pragma once

#include "core/HistorySource.h"
#include "protocol/FrameSlice.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

namespace pexa {

// A reduced copy of the kymograph's slice a zoom level: for aligned blocks
// of 8, 64, 512… polls, the sum of the slice's samples over the block's
// whole frames, kept in step with the history, so the mean line of any span
// takes the whole blocks inside it and reads frames only at its ragged
// ends, a few dozen reads however long the span. Main thread, as its source.
class SliceLevels
{
public:
    static constexpr std::size_t kLevels = 6;

    // Takes the polls the source added since the last call and lets go of
    // the blocks it no longer holds; another slice starts afresh.
    void catchUp(const HistorySource& source, frame::Slice slice);
    // The mean of the slice over the whole frames of the polls from first
    // to end, all held and caught up with; nothing when none had one.
    std::optional<frame::SliceSamples> meanOf(const HistorySource& source, std::uint64_t first,
                                              std::uint64_t end) const;

private:
    struct Sum
    {
        std::array<std::uint32_t, frame::kSide> samples{};
        std::uint32_t frames = 0;
        void add(const Sum& other);
    };
    struct Level
    {
        // Blocks from block number base on; a block is whole once its last
        // poll is in.
        std::uint64_t base = 0;
        std::deque<Sum> blocks;
    };

    Sum pollSum(const HistorySource& source, std::uint64_t poll) const;
    void add(std::uint64_t poll, const Sum& sum);
    void forgetBefore(std::uint64_t firstPoll);

    frame::Slice m_slice;
    std::uint64_t m_next = 0;
    std::array<Level, kLevels> m_levels;
};

} // namespace pexa
