// SPDX-License-Identifier: MIT
#pragma once

#include "core/HistorySource.h"
#include "protocol/FrameSlice.h"
#include "protocol/PollTable.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>

namespace pexa {

// One value across the cursors A and B: as the window showed it at each (a
// failed read leaving the value before), and over the polls between them,
// both included.
struct ValueAcross
{
    std::optional<int> atA;
    std::optional<int> atB;
    std::optional<ValueStats> between;

    // B's less A's, when both are known.
    std::optional<int> difference() const
    {
        if (!atA || !atB)
            return std::nullopt;
        return *atB - *atA;
    }
};

// What the readout of the cursors A and B shows; A may come after B.
struct SpanFigures
{
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    // B's start less A's.
    std::chrono::microseconds elapsed{};
    std::array<ValueAcross, protocol::kDeviceValueCount> values{};
    // The slice of the frame shown at each, and over the whole frames
    // between them; nothing where no whole frame was.
    std::optional<frame::SliceSamples> sliceAtA;
    std::optional<frame::SliceSamples> sliceAtB;
    std::optional<SliceStats> sliceBetween;
};

// For a and b, polls the history holds, in a few dozen span reads and a few
// thousand frames' however far apart they are.
SpanFigures spanFigures(const HistorySource& history, std::uint64_t a, std::uint64_t b,
                        frame::Slice slice);

} // namespace pexa
