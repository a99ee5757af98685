// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pexa::text {

// What the backslash itself becomes: kept, so that a path shows byte for
// byte as it is (and printing twice changes nothing), or written \x5c, so
// that the shown text unescapes to exactly the bytes it came from.
enum class Backslash
{
    Kept,
    Escaped
};

// bytes as printable UTF-8: each byte of a control character (C0, DEL, C1),
// a line or paragraph separator, a bidirectional control, a noncharacter of
// U+FDD0..U+FDEF or of what is not UTF-8 is written \xHH, so that no outside
// text can end or start a line, reorder what a line shows or steer a
// terminal. Printable text, non-ASCII letters included, stays as it is.
std::string printable(std::string_view bytes, Backslash backslash = Backslash::Kept);

// bytes as one word for a POSIX shell that yields exactly them: as they are
// when nothing in them is special to the shell, in '…' when they are
// printable, in bash's $'…' with \xHH otherwise (so the command shown is
// printable too).
std::string shellQuoted(std::string_view bytes);

// The length of the UTF-8 sequence that text starts with, or 0 when it does
// not start with one (a stray or cut-off byte, an overlong form, a
// surrogate, past U+10FFFF).
std::size_t utf8SequenceLength(std::string_view text);

} // namespace pexa::text
