// SPDX-License-Identifier: MIT
#pragma once

#include "protocol/DeviceProtocol.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>

// What one poll reads after the frame, and what each register's byte means.
// The poll walks kPollTable in order, so the requests go out as
// 41 02 03 04 05 06 0E 0F; the simulator and the tests read the same table.
namespace pexa::protocol {

// The values a poll drives, each shown by one control of the window.
enum class PolledValue : std::uint8_t
{
    Button1, // a lamp: lit while its bit is set
    Button2,
    Button3,
    XSlider, // 0..255
    YSlider,
    XLevel, // as the levels show them
    YLevel,
    ZLevel,
};

// How a register's byte becomes a value.
enum class Decoding : std::uint8_t
{
    Unsigned,         // 0..255
    Signed,           // -128..127
    SignedFromMiddle, // -128..127 shifted by 128: a signed 0 sits mid-way on a 0..255 slider
    Bit,              // 1 while (byte & mask) != 0, else 0
    LowByte,          // the low byte of a 16-bit value; its high byte is the row's partner
    HighByte,         // the high byte of a 16-bit value
};

struct ValueRule
{
    PolledValue value;
    Decoding decoding;
    std::uint8_t mask = 0; // for Decoding::Bit only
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
    {kButtons,
     {{PolledValue::Button1, Decoding::Bit, kButton1Bit},
      {PolledValue::Button2, Decoding::Bit, kButton2Bit},
      {PolledValue::Button3, Decoding::Bit, kButton3Bit}}},
    {kXSlider, {{PolledValue::XSlider, Decoding::SignedFromMiddle}}},
    {kYSlider, {{PolledValue::YSlider, Decoding::SignedFromMiddle}}},
    {kXLevel, {{PolledValue::XLevel, Decoding::Unsigned}}},
    {kYLevel, {{PolledValue::YLevel, Decoding::Signed}}},
    {kZLow, {{PolledValue::ZLevel, Decoding::LowByte}}},
    {kZHigh, {{PolledValue::ZLevel, Decoding::HighByte}}},
});

// How many values the table drives: each PolledValue is one of them.
inline constexpr std::size_t kPolledValueCount = [] {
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

// The value one byte gives under rule; for a half of the 16-bit pair, that
// half's share of the value, which is whole once both halves came.
constexpr int decodedByte(const ValueRule& rule, std::uint8_t byte)
{
    switch (rule.decoding) {
    case Decoding::Unsigned:
        return byte;
    case Decoding::Signed:
        return static_cast<std::int8_t>(byte);
    case Decoding::SignedFromMiddle:
        return static_cast<std::int8_t>(byte) + 128;
    case Decoding::Bit:
        return (byte & rule.mask) != 0 ? 1 : 0;
    case Decoding::LowByte:
        return byte;
    case Decoding::HighByte:
        return 256 * byte;
    }
    return 0; // never: every decoding has its case above
}

} // namespace pexa::protocol
