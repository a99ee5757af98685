// SPDX-License-Identifier: MIT
#pragma once

#include "protocol/DeviceProtocol.h"

#include <array>
#include <cstddef>
#include <cstdint>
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
inline constexpr std::size_t kPolledValueCount = 8;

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
    Register reg;
    std::array<ValueRule, 3> rules;
    std::size_t ruleCount;

    constexpr std::span<const ValueRule> values() const { return {rules.data(), ruleCount}; }
};

inline constexpr std::array<PollRow, 7> kPollTable{{
    {kButtons,
     {{{PolledValue::Button1, Decoding::Bit, kButton1Bit},
       {PolledValue::Button2, Decoding::Bit, kButton2Bit},
       {PolledValue::Button3, Decoding::Bit, kButton3Bit}}},
     3},
    {kXSlider, {{{PolledValue::XSlider, Decoding::SignedFromMiddle}}}, 1},
    {kYSlider, {{{PolledValue::YSlider, Decoding::SignedFromMiddle}}}, 1},
    {kXLevel, {{{PolledValue::XLevel, Decoding::Unsigned}}}, 1},
    {kYLevel, {{{PolledValue::YLevel, Decoding::Signed}}}, 1},
    {kZLow, {{{PolledValue::ZLevel, Decoding::LowByte}}}, 1},
    {kZHigh, {{{PolledValue::ZLevel, Decoding::HighByte}}}, 1},
}};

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

// The value one byte gives under rule, for every decoding but the 16-bit
// pair, whose value needs both bytes (see sixteenBitValue).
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
    case Decoding::HighByte:
        break;
    }
    return byte;
}

constexpr int sixteenBitValue(std::uint8_t low, std::uint8_t high)
{
    return low + 256 * high;
}

} // namespace pexa::protocol
