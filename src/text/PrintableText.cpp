// SPDX-License-Identifier: MIT
#include "text/PrintableText.h"

#include <algorithm>
#include <array>

namespace pexa::text {

namespace {
// A UTF-8 sequence of `length` bytes: its lead byte's marker bits, and the
// least code point it may carry (a smaller one is an overlong form).
struct Utf8Form
{
    unsigned char leadMask;
    unsigned char leadMarker;
    std::size_t length;
    char32_t least;
};
constexpr std::array<Utf8Form, 4> kUtf8Forms{{
    {0x80, 0x00, 1, 0x0},
    {0xE0, 0xC0, 2, 0x80},
    {0xF0, 0xE0, 3, 0x800},
    {0xF8, 0xF0, 4, 0x10000},
}};
constexpr unsigned char kContinuationMask = 0xC0;
constexpr unsigned char kContinuationMarker = 0x80;
constexpr unsigned kContinuationBits = 6;
constexpr char32_t kLastCodePoint = 0x10FFFF;
constexpr char32_t kFirstSurrogate = 0xD800;
constexpr char32_t kLastSurrogate = 0xDFFF;

// The length of the UTF-8 sequence text starts with, its code point in
// codePoint, or 0 when it starts with none.
std::size_t utf8SequenceAt(std::string_view text, char32_t& codePoint)
{
    const auto lead = static_cast<unsigned char>(text.front());
    const auto* form = std::ranges::find_if(
        kUtf8Forms, [&](const Utf8Form& f) { return (lead & f.leadMask) == f.leadMarker; });
    if (form == kUtf8Forms.end() || text.size() < form->length)
        return 0;
    codePoint = lead & static_cast<unsigned char>(~form->leadMask);
    for (std::size_t i = 1; i < form->length; ++i) {
        const auto next = static_cast<unsigned char>(text[i]);
        if ((next & kContinuationMask) != kContinuationMarker)
            return 0;
        codePoint = (codePoint << kContinuationBits) |
                    (next & static_cast<unsigned char>(~kContinuationMask));
    }
    const bool surrogate = codePoint >= kFirstSurrogate && codePoint <= kLastSurrogate;
    if (codePoint < form->least || codePoint > kLastCodePoint || surrogate)
        return 0;
    return form->length;
}

// A span of code points, both ends included.
struct CodePoints
{
    char32_t first;
    char32_t last;
};
// What could make a text pass for other text: C0, DEL and C1, which a
// terminal may take for commands; the line and paragraph separators and the
// noncharacters a text document keeps for its own block and frame breaks,
// each of which starts a new line in a console; the bidirectional marks,
// embeddings, overrides and isolates, which reorder what a line shows.
constexpr std::array<CodePoints, 7> kMisleading{{
    {0x00, 0x1F},
    {0x7F, 0x9F},
    {0x061C, 0x061C},
    {0x200E, 0x200F},
    {0x2028, 0x202E},
    {0x2066, 0x2069},
    {0xFDD0, 0xFDEF},
}};

bool isMisleading(char32_t codePoint)
{
    return std::ranges::any_of(kMisleading, [&](const CodePoints& span) {
        return codePoint >= span.first && codePoint <= span.last;
    });
}

// One piece of outside text: a UTF-8 sequence, or a byte that starts none.
struct Piece
{
    std::string_view bytes;
    bool safe; // printable as it is
    char32_t codePoint;
};

// Calls show with each piece of bytes, in order.
template <typename Show> void forEachPiece(std::string_view bytes, Show show)
{
    while (!bytes.empty()) {
        char32_t codePoint = 0;
        const std::size_t length = utf8SequenceAt(bytes, codePoint);
        const std::size_t taken = std::max<std::size_t>(length, 1);
        show(Piece{bytes.substr(0, taken), length != 0 && !isMisleading(codePoint), codePoint});
        bytes.remove_prefix(taken);
    }
}

void appendEscaped(std::string& shown, std::string_view bytes)
{
    constexpr std::string_view kHexDigits = "0123456789abcdef";
    constexpr unsigned kNibbleBits = 4;
    constexpr unsigned char kNibble = 0x0F;
    for (const char byte : bytes) {
        const auto value = static_cast<unsigned char>(byte);
        shown += "\\x";
        shown += kHexDigits[value >> kNibbleBits];
        shown += kHexDigits[value & kNibble];
    }
}

// What no POSIX shell takes for anything but part of a word.
bool isShellPlain(char c)
{
    constexpr std::string_view kPlainMarks = "_-./,:@%+=";
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           kPlainMarks.find(c) != std::string_view::npos;
}
} // namespace

std::size_t utf8SequenceLength(std::string_view text)
{
    char32_t codePoint = 0;
    return text.empty() ? 0 : utf8SequenceAt(text, codePoint);
}

std::string printable(std::string_view bytes, Backslash backslash)
{
    std::string shown;
    shown.reserve(bytes.size());
    forEachPiece(bytes, [&](const Piece& piece) {
        const bool escapedBackslash = backslash == Backslash::Escaped && piece.codePoint == U'\\';
        if (piece.safe && !escapedBackslash)
            shown.append(piece.bytes);
        else
            appendEscaped(shown, piece.bytes);
    });
    return shown;
}

std::string shellQuoted(std::string_view bytes)
{
    if (!bytes.empty() && std::ranges::all_of(bytes, isShellPlain))
        return std::string(bytes);
    bool allSafe = true;
    forEachPiece(bytes, [&](const Piece& piece) { allSafe = allSafe && piece.safe; });
    std::string quoted;
    if (allSafe) {
        // Within '…' only the quote itself needs a word of its own.
        quoted = "'";
        for (const char c : bytes)
            quoted += c == '\'' ? std::string_view("'\\''") : std::string_view(&c, 1);
        return quoted + "'";
    }
    quoted = "$'";
    forEachPiece(bytes, [&](const Piece& piece) {
        if (!piece.safe)
            appendEscaped(quoted, piece.bytes);
        else if (piece.codePoint == U'\\' || piece.codePoint == U'\'')
            quoted += '\\' + std::string(piece.bytes);
        else
            quoted.append(piece.bytes);
    });
    return quoted + "'";
}

} // namespace pexa::text
