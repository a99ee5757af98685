// SPDX-License-Identifier: MIT
#pragma once

#include "protocol/DeviceProtocol.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace pexa {

class SerialPort;

// Writes 0x41 and reads up to 256 bytes with the port's read time-out.
// Gives 1 to 256 bytes, or nothing; only exactly 256 bytes are a frame.
std::optional<std::vector<std::uint8_t>> requestFrame(SerialPort& port);

// Writes the register number and reads up to one byte.
std::optional<std::uint8_t> readRegister(SerialPort& port, std::uint8_t reg);

} // namespace pexa
