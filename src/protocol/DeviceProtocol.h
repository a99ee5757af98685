// SPDX-License-Identifier: MIT
#pragma once

#include "protocol/Frame.h"

#include <cstddef>
#include <cstdint>

// The device's one-byte request protocol. The host always speaks first; the
// reply length follows from the request. There is no framing, checksum or
// acknowledgement, so a late or extra reply byte is simply taken by the next
// read: the exchanges never resynchronise.
namespace pexa::protocol {

// The line's speed, and the bits a byte takes on it (start, eight data, stop).
inline constexpr unsigned kBaudRate = 57600;
inline constexpr unsigned kBitsPerByte = 10;

inline constexpr std::uint8_t kFrameRequest = 0x41;     // 'A'
inline constexpr std::size_t kFrameSize = frame::kSize; // the reply: one frame
inline constexpr std::size_t kFrameSide = frame::kSide;

// Register numbers the host uses; no other number is ever sent (Get reads
// the two idents, a poll the registers of protocol::kPollTable).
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

// The bits of kButtons, from the first indicator button to the third.
inline constexpr std::uint8_t kButton1Bit = 0x80; // bit 7
inline constexpr std::uint8_t kButton2Bit = 0x04; // bit 2
inline constexpr std::uint8_t kButton3Bit = 0x10; // bit 4

} // namespace pexa::protocol
