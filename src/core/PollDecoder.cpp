// SPDX-License-Identifier: MIT
#include "core/PollDecoder.h"

#include <limits>

namespace pexa {

namespace {
// The value one byte gives under rule; for a half of a 16-bit value, that
// half's share of it.
int decodedByte(const protocol::ValueRule& rule, std::uint8_t byte)
{
    using protocol::Decoding;
    switch (rule.decoding) {
    case Decoding::Unsigned:
    case Decoding::LowByte:
        return byte;
    case Decoding::Signed:
        return static_cast<std::int8_t>(byte);
    case Decoding::Bit:
        return (byte & rule.mask) != 0 ? 1 : 0;
    case Decoding::HighByte:
        return byte * (std::numeric_limits<std::uint8_t>::max() + 1);
    }
    return 0; // never: every decoding has its case above
}
} // namespace

std::span<const DecodedValue> PollDecoder::take(const protocol::PollRow& row, std::uint8_t byte)
{
    using protocol::Decoding;
    std::size_t whole = 0;
    for (const protocol::ValueRule& rule : row.values()) {
        const auto index = static_cast<std::size_t>(rule.value);
        const int decoded = decodedByte(rule, byte);
        switch (rule.decoding) {
        case Decoding::Unsigned:
        case Decoding::Signed:
        case Decoding::Bit:
            m_values[index] = decoded;
            break;
        case Decoding::LowByte:
        case Decoding::HighByte:
            (rule.decoding == Decoding::LowByte ? m_lowHalves : m_highHalves)[index] = decoded;
            if (!m_lowHalves[index] || !m_highHalves[index])
                continue;
            m_values[index] = *m_lowHalves[index] + *m_highHalves[index];
            break;
        }
        m_whole.at(whole++) = {.value = rule.value, .decoded = *m_values[index]};
    }
    return {m_whole.data(), whole};
}

} // namespace pexa
