// SPDX-License-Identifier: MIT
#include "pollrows/JsonPieces.h"

namespace pexa::poll_rows {

namespace {
constexpr std::size_t kByteValues = std::numeric_limits<std::uint8_t>::max() + 1;
constexpr std::size_t kByteDigits = std::numeric_limits<std::uint8_t>::digits10 + 1;

struct ByteTexts
{
    std::array<std::array<char, kByteDigits>, kByteValues> digits{};
    std::array<std::uint8_t, kByteValues> lengths{};
    ByteTexts()
    {
        for (std::size_t value = 0; value < digits.size(); ++value) {
            auto* const begin = digits[value].data();
            lengths[value] = static_cast<std::uint8_t>(
                std::to_chars(begin, begin + digits[value].size(), value).ptr - begin);
        }
    }
};
} // namespace

void appendByte(std::string& text, std::uint8_t byte)
{
    static const ByteTexts texts;
    text.append(texts.digits[byte].data(), texts.lengths[byte]);
}

void appendName(std::string& text, std::string_view name, bool first)
{
    if (!first)
        text += ',';
    text += '"';
    text += name;
    text += "\":";
}

void appendName(std::string& text, std::uint8_t reg, bool first)
{
    if (!first)
        text += ',';
    text += '"';
    appendNumber(text, reg);
    text += "\":";
}

void appendOptional(std::string& text, const std::optional<std::uint8_t>& value)
{
    if (value)
        appendNumber(text, *value);
    else
        text += "null";
}

void appendSamples(std::string& text, std::span<const std::uint8_t> bytes)
{
    text += '[';
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0)
            text += ',';
        appendByte(text, bytes[i]);
    }
    text += ']';
}

const char* jsonBoolean(bool value)
{
    return value ? "true" : "false";
}

} // namespace pexa::poll_rows
