// SPDX-License-Identifier: MIT
#pragma once

#include "pexa-sim/SimOptions.h"
#include "protocol/DeviceProtocol.h"

#include <cstdint>
#include <random>
#include <vector>

namespace pexa::sim {

// What the device says, without any line: each received byte gives the
// bytes to send back. Everything follows from counts of the requests and of
// the frames, so the same options and requests give the same replies.
//
// Frames: a bright blob circling over a gradient that moves one column per
// frame; sample n is column n / 16, row n % 16 and every sample is 0 to 63.
// Registers:
//   0, 1    0x50, 0x58 (identification)
//   2       bits 7, 4 and 2 toggle, each at its own rate; the other bits
//           follow the request count, so a host has to mask them out
//   3, 4, 6 signed, each sweeping -128 ... 127 and back at its own rate
//   5       unsigned, counting up through 0 ... 255 and wrapping
// The sweeps move on with every request, whichever register it reads.
//   14, 15  low and high byte of a 16-bit count of the frame requests so
//           far, which does not change between frames, so that reading the
//           two bytes one after the other gives one value
class DeviceModel
{
public:
    explicit DeviceModel(const SimOptions& options);

    // The reply to one received byte; empty for text and when silent.
    std::vector<std::uint8_t> answer(std::uint8_t byte);

    // Whether the byte asks for a reply (a frame or a register).
    static bool isRequest(std::uint8_t byte);

private:
    std::vector<std::uint8_t> frame() const;
    // Every register has its rule: the build fails on one without.
    std::uint8_t registerValue(protocol::Register reg) const;
    void addGarbage(std::vector<std::uint8_t>& reply);

    SimOptions m_options;
    std::mt19937_64 m_random;
    std::uint64_t m_step = 0;
    std::uint64_t m_frames = 0;
};

} // namespace pexa::sim
