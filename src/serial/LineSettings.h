// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

#include <termios.h>

namespace pexa {

// Names of the line settings that would alter a binary byte stream: line
// editing, echo, signal characters, CR/NL translation, stripping, software
// flow control, parity marking, output processing, extended processing where
// it acts, and a minimum count above one byte without a time. Empty for a
// raw line. `stty raw -echo` clears every one of them.
std::vector<std::string> nonRawSettings(const termios& settings);

// The settings with the line made raw and 8-bit clean, as `stty raw -echo`
// leaves it plus no extended input processing, 8 data bits and no parity:
// every byte passes unchanged both ways and a read returns as soon as one
// byte has come. The speed and the rest of the control flags stay as given.
termios rawSettings(const termios& settings);

// termios speed constant for a baud rate; B0 when the rate has none.
speed_t speedConstant(unsigned baud);

// The baud rate of a termios speed constant; 0 when it has none.
unsigned baudRate(speed_t constant);

// The bits one character takes on the line: start bit, data bits, parity bit
// and stop bits.
unsigned bitsPerCharacter(const termios& settings);

} // namespace pexa
