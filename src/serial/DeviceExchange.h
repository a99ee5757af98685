// SPDX-License-Identifier: MIT
#pragma once

#include "protocol/DeviceProtocol.h"
#include "serial/IoEnding.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace pexa {

class SerialPort;

// What one exchange spent its time on: the bytes that went both ways (the
// request the line took and the reply bytes read), which at the line's speed
// give its time on the wire, and how long the reply took to start, from the
// request's write to the reply's first byte. A reply that never started has
// no such wait: its read's time-out tells of it.
struct ExchangeTiming
{
    std::size_t bytesMoved = 0;
    std::optional<std::chrono::steady_clock::duration> replyWait;
};

// What a frame request gave and how its read ended.
struct FrameReply
{
    // 1 to 256 bytes, or nothing; only exactly 256 bytes are a frame.
    std::optional<std::vector<std::uint8_t>> bytes;
    IoEnding ending = IoEnding::Failed;
    // Bytes were already waiting on the line when the request went out:
    // they, not the reply to it, start what the read took.
    bool outOfStep = false;
    ExchangeTiming timing;
};

struct RegisterReply
{
    std::optional<std::uint8_t> value;
    IoEnding ending = IoEnding::Failed;
    bool outOfStep = false; // as for a frame
    ExchangeTiming timing;
};

// Writes 0x41 and reads up to 256 bytes with the port's read time-out.
FrameReply requestFrame(SerialPort& port);

// Writes the register number and reads up to one byte.
RegisterReply readRegister(SerialPort& port, std::uint8_t reg);

} // namespace pexa
