// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include <termios.h>

namespace pexa::test {

// Every field in which two line settings differ, one "field: actual != expected"
// a line; empty when they are the same in every field the kernel keeps.
inline std::string settingsDifference(const termios& actual, const termios& expected)
{
    std::string found;
    auto compare = [&](const char* field, unsigned long a, unsigned long e) {
        if (a == e)
            return;
        std::array<char, 96> line{};
        std::snprintf(line.data(), line.size(), "%s: %#lo != %#lo\n", field, a, e);
        found += line.data();
    };
    compare("c_iflag", actual.c_iflag, expected.c_iflag);
    compare("c_oflag", actual.c_oflag, expected.c_oflag);
    compare("c_cflag", actual.c_cflag, expected.c_cflag);
    compare("c_lflag", actual.c_lflag, expected.c_lflag);
    compare("c_line", actual.c_line, expected.c_line);
    for (std::size_t i = 0; i < NCCS; ++i) {
        const std::string field = "c_cc[" + std::to_string(i) + "]";
        compare(field.c_str(), actual.c_cc[i], expected.c_cc[i]);
    }
    compare("input speed", ::cfgetispeed(&actual), ::cfgetispeed(&expected));
    compare("output speed", ::cfgetospeed(&actual), ::cfgetospeed(&expected));
    return found;
}

inline termios withSpeed(termios settings, speed_t speed)
{
    ::cfsetispeed(&settings, speed);
    ::cfsetospeed(&settings, speed);
    return settings;
}

} // namespace pexa::test
