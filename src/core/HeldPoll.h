// SPDX-License-Identifier: MIT
#pragma once

#include "core/PollDecoder.h"
#include "protocol/DeviceProtocol.h"
#include "protocol/PollTable.h"
#include "serial/IoEnding.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>

namespace pexa {

struct PollRecord;

// One whole poll as the history keeps it: fixed size, the frame inline, so
// that a ring of them allocates once. Times are in whole microseconds.
struct HeldPoll
{
    using Micros = std::chrono::microseconds;
    static constexpr unsigned kEndingBits = 2;
    static constexpr unsigned kEndingMask = (1U << kEndingBits) - 1;

    static HeldPoll of(const PollRecord& record, std::chrono::system_clock::time_point wallStart);

    std::chrono::steady_clock::time_point started() const
    {
        return std::chrono::steady_clock::time_point(Micros(startedUs));
    }
    std::chrono::system_clock::time_point wallStarted() const
    {
        return std::chrono::system_clock::time_point(Micros(wallUs));
    }
    Micros duration() const { return Micros(durationUs); }
    // The bytes the frame request gave: a frame only when 256 came.
    std::span<const std::uint8_t> frame() const { return {frameBytes.data(), frameLength}; }
    IoEnding frameEnding() const { return static_cast<IoEnding>(frameEnd); }
    // In the order of protocol::kPollTable.
    IoEnding registerEnding(std::size_t row) const
    {
        return static_cast<IoEnding>((registerEndBits >> (kEndingBits * row)) & kEndingMask);
    }
    void setRegisterEnding(std::size_t row, IoEnding ending);
    // The byte a row's read gave, as it came: nothing when none came. The
    // values keep only what they decode (three bits of register 2, Z only
    // with both halves); a poll exported has every byte.
    std::optional<std::uint8_t> registerByte(std::size_t row) const;
    std::optional<int> value(protocol::DeviceValue which) const;
    DeviceValues values() const;

    std::int64_t startedUs = 0;
    std::int64_t wallUs = 0;
    std::int32_t durationUs = 0;
    std::uint16_t frameLength = 0;
    std::uint8_t frameEnd = 0;
    bool outOfStep = false;
    // A bit a value, by protocol::DeviceValue: set when it came.
    std::uint16_t valuesPresent = 0;
    // Each row's ending in kEndingBits, row 0 lowest: packed, as a day holds
    // 1.7 million of them.
    std::uint16_t registerEndBits = 0;
    // A bit a row of the poll table: set when its read gave a byte.
    std::uint8_t registersPresent = 0;
    std::array<std::uint8_t, protocol::kPollTable.size()> registerBytes{};
    std::array<std::int32_t, protocol::kDeviceValueCount> valueList{};
    std::array<std::uint8_t, protocol::kFrameSize> frameBytes{};
};

} // namespace pexa
