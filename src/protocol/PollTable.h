// SPDX-License-Identifier: MIT
#pragma once

#include "protocol/DeviceProtocol.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>

// What one poll reads after the frame, and what each register's byte gives.
// The poll walks kPollTable in order; the simulator, the tests and the
// benchmarks read the same table.
namespace pexa::protocol {

// The values a poll reads, as the device gives them: the bits of register 2,
// the X and Y values (each named with its register, as two of each come)
// and the 16-bit Z value.
enum class DeviceValue : std::uint8_t
{
    Bit7, // of register 2: 1 while set, else 0
    Bit2,
    Bit4,
    X3, // -128..127
    Y4, // -128..127
    X5, // 0..255
    Y6, // -128..127
    Z,  // 0..65535
};

// How a register's byte becomes a value.
enum class Decoding : std::uint8_t
{
    Unsigned, // 0..255
    Signed,   // -128..127
    Bit,      // 1 while (byte & mask) != 0, else 0
    LowByte,  // the low byte of a 16-bit value; its high byte is the row's partner
    HighByte, // the high byte of a 16-bit value
};

struct ValueRule
{
    DeviceValue value;
    Decoding decoding;
    std::uint8_t mask = 0; // for Decoding::Bit only
    // The device's letter for the value; a bit is named by its mask.
    const char* name = nullptr;
};

// One register read by a poll and the values its byte drives.
struct PollRow
{
    constexpr PollRow(Register reg, std::initializer_list<ValueRule> rules) : reg(reg)
    {
        for (const ValueRule& rule : rules)
            m_rules.at(m_ruleCount++) = rule;
    }

    constexpr std::span<const ValueRule> values() const { return {m_rules.data(), m_ruleCount}; }

    Register reg;

private:
    std::array<ValueRule, 3> m_rules{};
    std::size_t m_ruleCount = 0;
};

inline constexpr auto kPollTable = std::to_array<PollRow>({
    {kBits,
     {{DeviceValue::Bit7, Decoding::Bit, kBit7},
      {DeviceValue::Bit2, Decoding::Bit, kBit2},
      {DeviceValue::Bit4, Decoding::Bit, kBit4}}},
    {kX3, {{DeviceValue::X3, Decoding::Signed, 0, "X"}}},
    {kY4, {{DeviceValue::Y4, Decoding::Signed, 0, "Y"}}},
    {kX5, {{DeviceValue::X5, Decoding::Unsigned, 0, "X"}}},
    {kY6, {{DeviceValue::Y6, Decoding::Signed, 0, "Y"}}},
    {kZLow, {{DeviceValue::Z, Decoding::LowByte, 0, "Z"}}},
    {kZHigh, {{DeviceValue::Z, Decoding::HighByte, 0, "Z"}}},
});

// Every value that is not a bit has its name: the history's charts and
// readout are named from it.
static_assert(
    [] {
        for (const PollRow& row : kPollTable) {
            for (const ValueRule& rule : row.values()) {
                if (rule.decoding != Decoding::Bit && rule.name == nullptr)
                    return false;
            }
        }
        return true;
    }(),
    "kPollTable: a name for every value that is not a bit");

// How many values the table gives: each DeviceValue is one of them.
inline constexpr std::size_t kDeviceValueCount = [] {
    std::size_t count = 0;
    for (const PollRow& row : kPollTable) {
        for (const ValueRule& rule : row.values())
            count = std::max(count, static_cast<std::size_t>(rule.value) + 1);
    }
    return count;
}();

// The registers one poll reads, in the order it reads them.
inline constexpr auto kPollRegisters = [] {
    std::array<std::uint8_t, kPollTable.size()> registers{};
    for (std::size_t i = 0; i < kPollTable.size(); ++i)
        registers[i] = kPollTable[i].reg;
    return registers;
}();

// The requests of one poll as they go out: the frame, then each register.
inline constexpr auto kPollRequests = [] {
    std::array<std::uint8_t, kPollTable.size() + 1> requests{kFrameRequest};
    for (std::size_t i = 0; i < kPollTable.size(); ++i)
        requests[i + 1] = kPollTable[i].reg;
    return requests;
}();

// What one poll moves on the wire at the least, when every reply is whole:
// a request for the frame and each register, the frame and a byte for each
// register back.
inline constexpr std::size_t kPollReplyCount = kPollRequests.size();
inline constexpr std::size_t kPollReplyBytes = kFrameSize + kPollTable.size();
inline constexpr std::size_t kPollWireBytes = kPollRequests.size() + kPollReplyBytes;
// The seconds the line takes to carry those bytes at kBaudRate.
inline constexpr double kPollWireSeconds =
    static_cast<double>(kPollWireBytes * kBitsPerByte) / kBaudRate;
// The register whose reply ends a poll.
inline constexpr std::uint8_t kLastPollRegister = kPollRegisters.back();

// Whether the byte names a register: the two ident registers Get reads, or
// one a poll reads.
constexpr bool isRegister(std::uint8_t byte)
{
    if (byte == kIdent0 || byte == kIdent1)
        return true;
    for (const std::uint8_t reg : kPollRegisters) {
        if (reg == byte)
            return true;
    }
    return false;
}

} // namespace pexa::protocol
