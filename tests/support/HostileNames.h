// SPDX-License-Identifier: MIT
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace pexa::test {

// A file name made to mislead whatever shows it: to forge lines of its own,
// to reorder the line it is in, to steer a terminal, to be no UTF-8 at all,
// to pass for a format directive; and one that is printable, which shows as
// it is.
struct HostileName
{
    const char* what; // fit for a test name
    std::string bytes;
    // As pexa shows it: each byte of a control character, a separator, a
    // bidirectional control or of what is no UTF-8 written \xHH.
    std::string shown;
};

inline void PrintTo(const HostileName& name, std::ostream* out)
{
    *out << name.what;
}

inline const std::vector<HostileName>& hostileNames()
{
    static const std::vector<HostileName> names{
        {"NewLines", "a\nport opened\nwarning: forged", R"(a\x0aport opened\x0awarning: forged)"},
        {"TerminalEscapes", "t\x1b]0;PWNED\a\x1b[2J", R"(t\x1b]0;PWNED\x07\x1b[2J)"},
        {"RightToLeftOverride", "dev\u202eabc", R"(dev\xe2\x80\xaeabc)"},
        {"LineSeparator", "a\u2028b", R"(a\xe2\x80\xa8b)"},
        {"NotUtf8", "tty\xff", R"(tty\xff)"},
        {"FormatDirectives", "tty%3%2%1", "tty%3%2%1"},
        {"PrintableWithQuotes", "it's a\\b \"\u00e9\"", "it's a\\b \"\u00e9\""},
    };
    return names;
}

} // namespace pexa::test
