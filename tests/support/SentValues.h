// SPDX-License-Identifier: MIT
#pragma once

#include "pexa-sim/WireLog.h"
#include "protocol/DeviceProtocol.h"
#include "protocol/PollTable.h"
#include "support/Bytes.h"
#include "support/WireRecord.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace pexa::test {

inline std::uint8_t byteAt(const std::vector<Bytes>& replies, std::size_t poll)
{
    return replies.at(poll).at(0);
}

// What the device sent in poll i, as each value reads it.
struct SentValue
{
    protocol::DeviceValue value;
    int (*of)(const sim::WireLog& log, std::size_t poll);
};

inline int bit(const sim::WireLog& log, std::size_t poll, std::uint8_t mask)
{
    return (byteAt(repliesTo(log, protocol::kBits), poll) & mask) != 0 ? 1 : 0;
}

inline int signedByte(const sim::WireLog& log, std::size_t poll, std::uint8_t reg)
{
    return asSigned(byteAt(repliesTo(log, reg), poll));
}

// What a simulated device sent in each poll, by the value it gives: the
// evidence the history and its charts are held against.
inline constexpr auto kSentValues = std::to_array<SentValue>({
    {protocol::DeviceValue::Bit7,
     [](const sim::WireLog& log, std::size_t i) { return bit(log, i, protocol::kBit7); }},
    {protocol::DeviceValue::Bit2,
     [](const sim::WireLog& log, std::size_t i) { return bit(log, i, protocol::kBit2); }},
    {protocol::DeviceValue::Bit4,
     [](const sim::WireLog& log, std::size_t i) { return bit(log, i, protocol::kBit4); }},
    {protocol::DeviceValue::X3,
     [](const sim::WireLog& log, std::size_t i) { return signedByte(log, i, protocol::kX3); }},
    {protocol::DeviceValue::Y4,
     [](const sim::WireLog& log, std::size_t i) { return signedByte(log, i, protocol::kY4); }},
    {protocol::DeviceValue::X5,
     [](const sim::WireLog& log, std::size_t i) {
         return int{byteAt(repliesTo(log, protocol::kX5), i)};
     }},
    {protocol::DeviceValue::Y6,
     [](const sim::WireLog& log, std::size_t i) { return signedByte(log, i, protocol::kY6); }},
    {protocol::DeviceValue::Z,
     [](const sim::WireLog& log, std::size_t i) {
         return byteAt(repliesTo(log, protocol::kZLow), i) +
                256 * byteAt(repliesTo(log, protocol::kZHigh), i);
     }},
});

} // namespace pexa::test
