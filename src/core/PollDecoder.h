// SPDX-License-Identifier: MIT
#pragma once

#include "protocol/PollTable.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace pexa {

// Every value of one poll, indexed by protocol::DeviceValue: X and Y signed
// or not as their registers are, Z the 16-bit value, each bit 0 or 1.
// Nothing for a value whose register gave no byte (for Z, either half).
using DeviceValues = std::array<std::optional<int>, protocol::kDeviceValueCount>;

struct DecodedValue
{
    protocol::DeviceValue value;
    int decoded;
};

// Decodes one poll's register bytes as they come, in the order of
// protocol::kPollTable. One decoder a poll.
class PollDecoder
{
public:
    // The values row's byte makes whole, in the row's order: a half of a
    // 16-bit value gives it only once the other half came as well.
    std::span<const DecodedValue> take(const protocol::PollRow& row, std::uint8_t byte);
    const DeviceValues& values() const { return m_values; }

private:
    DeviceValues m_values{};
    std::array<std::optional<int>, protocol::kDeviceValueCount> m_lowHalves{};
    std::array<std::optional<int>, protocol::kDeviceValueCount> m_highHalves{};
    std::array<DecodedValue, protocol::kDeviceValueCount> m_whole{};
};

} // namespace pexa
