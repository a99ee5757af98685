// SPDX-License-Identifier: MIT
#include "timeline/ValueScale.h"

#include <QCoreApplication>
#include <QStringList>

#include <bit>
#include <cstdint>
#include <limits>

namespace pexa::value_scale {

using protocol::Decoding;
using protocol::DeviceValue;

namespace {
struct Source
{
    std::uint8_t reg = 0;
    protocol::ValueRule rule{};
};

// The poll table's row and rule that give value; the first of two for Z.
Source sourceOf(DeviceValue value)
{
    for (const protocol::PollRow& row : protocol::kPollTable) {
        for (const protocol::ValueRule& rule : row.values()) {
            if (rule.value == value)
                return {.reg = row.reg, .rule = rule};
        }
    }
    return {}; // never: every value has a row
}

Decoding decodingOf(DeviceValue value)
{
    return sourceOf(value).rule.decoding;
}
} // namespace

ValueRange fullRange(DeviceValue value)
{
    switch (decodingOf(value)) {
    case Decoding::Bit:
        return {.min = 0, .max = 1};
    case Decoding::Signed:
        return {.min = std::numeric_limits<std::int8_t>::min(),
                .max = std::numeric_limits<std::int8_t>::max()};
    case Decoding::Unsigned:
        return {.min = 0, .max = std::numeric_limits<std::uint8_t>::max()};
    case Decoding::LowByte:
    case Decoding::HighByte:
        return {.min = 0, .max = std::numeric_limits<std::uint16_t>::max()};
    }
    return {};
}

bool isBit(DeviceValue value)
{
    return decodingOf(value) == Decoding::Bit;
}

QString nameOf(DeviceValue value)
{
    const Source source = sourceOf(value);
    if (source.rule.decoding == Decoding::Bit)
        return QCoreApplication::translate("pexa::value_scale", "Bit %1 (reg %2)")
            .arg(std::countr_zero(source.rule.mask))
            .arg(source.reg);
    // Z's two bytes come from two registers, named in the table's order.
    QStringList registers;
    for (const protocol::PollRow& row : protocol::kPollTable) {
        for (const protocol::ValueRule& rule : row.values()) {
            if (rule.value == value)
                registers << QString::number(row.reg);
        }
    }
    return QCoreApplication::translate("pexa::value_scale", "%1 (reg %2)")
        .arg(QString::fromLatin1(source.rule.name), registers.join(QStringLiteral(", ")));
}

} // namespace pexa::value_scale
