// SPDX-License-Identifier: MIT
#include "capture/JsonText.h"

#include <QByteArray>
#include <QString>
#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <limits>

namespace pexa::capture {

namespace {
constexpr unsigned char kFirstPrintable = 0x20; // below: control characters, escaped
constexpr unsigned char kNotAscii = 0x80;
} // namespace

std::string jsonString(std::string_view text)
{
    // JSON text is UTF-8, and no escape stands for a byte: Qt's decoder
    // makes each byte that is not UTF-8 a U+FFFD. A byte order mark at the
    // start is text like any other, not to be skipped.
    QByteArray valid;
    if (std::ranges::any_of(text, [](char c) { return c & kNotAscii; })) {
        QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                        QStringDecoder::Flag::ConvertInitialBom);
        valid = QString(decode(QByteArrayView(text.data(), static_cast<qsizetype>(text.size()))))
                    .toUtf8();
        text = std::string_view(valid.constData(), static_cast<std::size_t>(valid.size()));
    }
    std::string quoted = "\"";
    for (const char c : text) {
        switch (c) {
        case '"':
            quoted += "\\\"";
            break;
        case '\\':
            quoted += "\\\\";
            break;
        case '\n':
            quoted += "\\n";
            break;
        case '\r':
            quoted += "\\r";
            break;
        case '\t':
            quoted += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < kFirstPrintable) {
                std::array<char, sizeof "\\u0000"> escaped{};
                std::snprintf(escaped.data(), escaped.size(), "\\u%04x", c);
                quoted += escaped.data();
            } else {
                quoted += c;
            }
        }
    }
    return quoted + '"';
}

std::string jsonNumber(double value)
{
    constexpr int kDecimals = 3;
    // Enough for any double in fixed notation: its digits, a sign, a point
    // and the decimals.
    constexpr int kLongest = std::numeric_limits<double>::max_exponent10 + 1 + 2 + kDecimals;
    std::array<char, kLongest> text{};
    const auto [end, error] = std::to_chars(text.data(), text.data() + text.size(), value,
                                            std::chars_format::fixed, kDecimals);
    if (error != std::errc())
        return "0";
    std::string number(text.data(), end);
    // A finite value has a decimal point here, so stripping zeros stops there at the latest and
    // whole-number zeros survive: 100 goes "100.000", "100.", "100".
    number.erase(number.find_last_not_of('0') + 1);
    if (number.back() == '.')
        number.pop_back();
    // A small negative such as -0.0001 rounds to "-0.000" and is stripped to "-0", so the sign is
    // dropped.
    return number == "-0" ? "0" : number;
}

} // namespace pexa::capture
