// SPDX-License-Identifier: MIT
// Another program's name as /proc/PID/comm gives it (any bytes: a process
// names itself), shown in the console and the status bar as
// text::printable() escapes it, backslash included; and any text as it
// escapes paths, the backslash kept. Checked against Qt's reading of UTF-8
// and Unicode, not the escaper's own.
#include "FuzzInput.h"
#include "text/PrintableText.h"

#include <QChar>
#include <QList>
#include <QString>
#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <optional>

namespace {

using pexa::fuzz::expect;

// The bidirectional controls (Unicode's Bidi_Control property): marks,
// embeddings, overrides and isolates.
constexpr std::array<char32_t, 12> kBidiControls = {0x061C, 0x200E, 0x200F, 0x202A, 0x202B, 0x202C,
                                                    0x202D, 0x202E, 0x2066, 0x2067, 0x2068, 0x2069};

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The bytes a shown name stands for: each \xHH is the byte HH. A backslash
// is always escaped, so nothing else is one.
std::optional<std::string> unescaped(std::string_view shown)
{
    std::string raw;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        if (shown[i] != '\\') {
            raw += shown[i];
            continue;
        }
        if (shown.size() - i < 4)
            return std::nullopt;
        if (shown[i + 1] != 'x' || hexValue(shown[i + 2]) < 0 || hexValue(shown[i + 3]) < 0)
            return std::nullopt;
        raw += static_cast<char>(hexValue(shown[i + 2]) * 16 + hexValue(shown[i + 3]));
        i += 3;
    }
    return raw;
}

bool misleading(char32_t codePoint)
{
    const auto category = QChar::category(codePoint);
    return category == QChar::Other_Control || category == QChar::Separator_Line ||
           category == QChar::Separator_Paragraph ||
           std::ranges::find(kBidiControls, codePoint) != kBidiControls.end();
}

void expectPrintable(const std::string& shown)
{
    // Qt's decoder would skip a byte order mark at the start: it is text here.
    QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                    QStringDecoder::Flag::ConvertInitialBom);
    const QString decoded =
        decode(QByteArrayView(shown.data(), static_cast<qsizetype>(shown.size())));
    expect(decoded.toStdString() == shown, "the text shown is valid UTF-8");
    expect(std::ranges::none_of(decoded.toUcs4(), misleading),
           "the text shown holds no control character, separator or bidi control");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view comm = pexa::fuzz::textOf(data, size);
    const std::string name = pexa::text::printable(comm, pexa::text::Backslash::Escaped);
    expectPrintable(name);
    expect(unescaped(name) == std::string(comm), "a name shown unescapes to comm's bytes");
    expectPrintable(pexa::text::printable(comm));
    return 0;
}
