// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <charconv>
#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// The pieces the lines and rows of polls are made of, appended to one
// string: a poll's line is made twenty times a second, and a day's export
// makes 1.7 million, so no piece makes a temporary of its own.
namespace pexa::poll_rows {

template <std::integral Number> void appendNumber(std::string& text, Number number)
{
    std::array<char, std::numeric_limits<std::uint64_t>::digits10 + 2> digits{};
    auto* const end = std::to_chars(digits.data(), digits.data() + digits.size(), number).ptr;
    text.append(digits.data(), end);
}

// A byte's decimal text, from a table made once: a frame's 256 samples are
// most of a poll's line or row.
void appendByte(std::string& text, std::uint8_t byte);

// "name": with the comma that separates it from the member before, if any.
// Names are the writers' own words and register numbers: nothing to escape.
void appendName(std::string& text, std::string_view name, bool first = false);
void appendName(std::string& text, std::uint8_t reg, bool first = false);

// The byte, or null.
void appendOptional(std::string& text, const std::optional<std::uint8_t>& value);

// [s0,s1,...]
void appendSamples(std::string& text, std::span<const std::uint8_t> bytes);

const char* jsonBoolean(bool value);

} // namespace pexa::poll_rows
