// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// The device's one-byte request protocol. The host always speaks first; the
// reply length follows from the request. There is no framing, checksum or
// acknowledgement, so a late or extra reply byte is simply taken by the next
// read: the exchanges never resynchronise.
namespace pexa::protocol {

inline constexpr std::uint8_t kFrameRequest = 0x41; // 'A'
inline constexpr std::size_t kFrameSize = 256;      // 16 x 16 unsigned samples
inline constexpr std::size_t kFrameSide = 16;

// Register numbers the host uses; no other number is ever sent.
enum Register : std::uint8_t
{
    kIdent0 = 0,
    kIdent1 = 1,
    kButtons = 2, // bits 7, 2 and 4 drive the three indicator buttons
    kXSlider = 3, // signed
    kYSlider = 4, // signed
    kXLevel = 5,  // unsigned
    kYLevel = 6,  // signed
    kZLow = 14,   // low byte of the 16-bit Z value
    kZHigh = 15,  // high byte of the 16-bit Z value
};

inline constexpr bool isRegister(std::uint8_t byte)
{
    return byte <= kYLevel || byte == kZLow || byte == kZHigh;
}

} // namespace pexa::protocol

namespace pexa {

class SerialPort;

// Writes 0x41 and reads up to 256 bytes with the port's read time-out.
// Gives 1 to 256 bytes, or nothing; only exactly 256 bytes are a frame.
std::optional<std::vector<std::uint8_t>> requestFrame(SerialPort& port);

// Writes the register number and reads up to one byte.
std::optional<std::uint8_t> readRegister(SerialPort& port, std::uint8_t reg);

} // namespace pexa
