// SPDX-License-Identifier: MIT
#pragma once

#include "protocol/DeviceProtocol.h"
#include "serial/IoEnding.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace pexa {

class SerialPort;

// What a frame request gave and how its read ended.
struct FrameReply
{
    // 1 to 256 bytes, or nothing; only exactly 256 bytes are a frame.
    std::optional<std::vector<std::uint8_t>> bytes;
    IoEnding ending = IoEnding::Failed;
    // Bytes were already waiting on the line when the request went out:
    // they, not the reply to it, start what the read took.
    bool outOfStep = false;
};

struct RegisterReply
{
    std::optional<std::uint8_t> value;
    IoEnding ending = IoEnding::Failed;
    bool outOfStep = false; // as for a frame
};

// Writes 0x41 and reads up to 256 bytes with the port's read time-out.
FrameReply requestFrame(SerialPort& port);

// Writes the register number and reads up to one byte.
RegisterReply readRegister(SerialPort& port, std::uint8_t reg);

} // namespace pexa
