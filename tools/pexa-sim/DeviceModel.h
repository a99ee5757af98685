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
// Registers: each its rule in registerValue().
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
