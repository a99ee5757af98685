// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

#include <termios.h>

namespace pexa {

// Names of the line settings that would alter a binary byte stream: line
// editing, echo, signal characters, CR/NL translation, stripping, software
// flow control, parity marking, output processing, and a minimum count above
// one byte without a time. Empty for a raw line.
std::vector<std::string> nonRawSettings(const termios& settings);

// termios speed constant for a baud rate; B0 when the rate has none.
speed_t speedConstant(unsigned baud);

} // namespace pexa
