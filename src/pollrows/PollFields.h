// SPDX-License-Identifier: MIT
#pragma once

#include "pollrows/UtcText.h"
#include "protocol/PollTable.h"
#include "serial/IoEnding.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>

namespace pexa {
struct HeldPoll;
struct PollRecord;
} // namespace pexa

namespace pexa::poll_rows {

// What a poll's row or line shows, from the record pexa-capture is told of
// or from the poll the history holds: the formatter takes only this, so
// both give the same columns from the same poll. It borrows the frame.
struct PollFields
{
    using Micros = std::chrono::microseconds;

    // A record as it came, its start time counted from time's origin.
    static PollFields of(const PollRecord& record, Micros time, WallTime wallTime);
    // A poll as the history holds it, time counted from start.
    static PollFields of(const HeldPoll& poll, std::chrono::steady_clock::time_point start);

    // Since the start the rows count from: a run's, or the first poll's.
    Micros time{};
    WallTime wallTime{};
    Micros duration{};
    // 0 to 256 bytes; only exactly 256 are a frame.
    std::span<const std::uint8_t> frame;
    IoEnding frameEnding = IoEnding::Failed;
    // In the order of protocol::kPollTable: the byte each read gave, and
    // how it ended.
    std::array<std::optional<std::uint8_t>, protocol::kPollTable.size()> registers{};
    std::array<IoEnding, protocol::kPollTable.size()> endings{};
    bool outOfStep = false;
};

} // namespace pexa::poll_rows
