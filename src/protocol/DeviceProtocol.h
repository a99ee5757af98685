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
    kBits = 2,  // bits 7, 2 and 4 are read; the others mean nothing to the host
    kX3 = 3,    // an X value, signed
    kY4 = 4,    // a Y value, signed
    kX5 = 5,    // an X value, unsigned
    kY6 = 6,    // a Y value, signed
    kZLow = 14, // low byte of the 16-bit Z value
    kZHigh = 15,
};

// The bits of kBits that a poll reads, as masks.
inline constexpr std::uint8_t kBit7 = 0x80;
inline constexpr std::uint8_t kBit2 = 0x04;
inline constexpr std::uint8_t kBit4 = 0x10;

} // namespace pexa::protocol
