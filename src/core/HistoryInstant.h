// SPDX-License-Identifier: MIT
#pragma once

#include "core/HistorySource.h"
#include "core/PollDecoder.h"
#include "protocol/PollTable.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

namespace pexa {

// What the window showed once a poll of a history was done: the last whole
// frame at or before it and each value as its control then stood, a read
// that gave nothing leaving the value before it, as a live poll does.
struct HistoryInstant
{
    std::uint64_t poll = 0;
    // The poll whose frame was shown; none while no poll held up to then
    // read a whole one.
    std::optional<std::uint64_t> framePoll;
    // Nothing for a value no poll held up to then gave.
    DeviceValues values{};
    // The reads of this very poll that gave nothing: its frame, each value.
    bool frameFailed = false;
    std::array<bool, protocol::kDeviceValueCount> valueFailed{};
};

// For poll, one the history holds, in a few dozen of the history's span
// reads however far back the frame or a value was last read.
HistoryInstant instantAt(const HistorySource& history, std::uint64_t poll);

// Whether any poll from first to end has what is looked for.
using SpanHolds = std::function<bool(std::uint64_t first, std::uint64_t end)>;
// The last poll from first to at that holds it; none when none does.
std::optional<std::uint64_t> lastHolding(std::uint64_t first, std::uint64_t at,
                                         const SpanHolds& holds);

} // namespace pexa
