// SPDX-License-Identifier: MIT
#include "pexa-sim/DeviceModel.h"

#include "protocol/PollTable.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace pexa::sim {

namespace protocol = pexa::protocol;

namespace {

constexpr std::uint8_t kIdent0Value = 0x50;
constexpr std::uint8_t kIdent1Value = 0x58;
constexpr std::uint8_t kReadBits = protocol::kBit7 | protocol::kBit2 | protocol::kBit4;
constexpr std::uint8_t kExtraByte = 0xff;
constexpr std::uint8_t kCarriageReturn = 0x0d;
constexpr auto kChatter = std::to_array<std::uint8_t>({'O', 'K', '\r', '\n'});
constexpr int kBrightestSample = 63;
// Steps per request of the registers that move at their own rate (register
// 3 moves one).
constexpr std::uint64_t kY4Rate = 7;
constexpr std::uint64_t kX5Rate = 3;
constexpr std::uint64_t kY6Rate = 11;
constexpr int kByteBits = 8;

// -128 ... 127 and back down over a period of 510 steps.
std::uint8_t triangle(std::uint64_t phase)
{
    const auto p = static_cast<int>(phase % 510);
    // Phase 255 gives the peak 127, 256 gives 126 and 509 gives -127, so the wrap to -128 is one
    // more step down.
    const int value = p <= 255 ? p - 128 : 382 - p;
    return static_cast<std::uint8_t>(static_cast<std::int8_t>(value));
}

} // namespace

DeviceModel::DeviceModel(const SimOptions& options) : m_options(options), m_random(options.seed) {}

bool DeviceModel::isRequest(std::uint8_t byte)
{
    return byte == protocol::kFrameRequest || protocol::isRegister(byte);
}

std::vector<std::uint8_t> DeviceModel::answer(std::uint8_t byte)
{
    std::vector<std::uint8_t> reply;
    if (byte == protocol::kFrameRequest) {
        reply = frame();
        if (m_options.shortFrame)
            reply.resize(std::min(*m_options.shortFrame, reply.size()));
        reply.insert(reply.end(), m_options.extra, kExtraByte);
        ++m_frames;
    } else if (protocol::isRegister(byte)) {
        reply.push_back(registerValue(static_cast<protocol::Register>(byte)));
    } else if (byte == kCarriageReturn && m_options.chatter) {
        reply.assign(kChatter.begin(), kChatter.end());
    }
    if (isRequest(byte))
        ++m_step;
    if (m_options.silent)
        reply.clear();
    addGarbage(reply);
    return reply;
}

std::vector<std::uint8_t> DeviceModel::frame() const
{
    const auto t = static_cast<double>(m_frames);
    // The centre stays between 2.5 and 12.5 on both axes.
    const double blobColumn = 7.5 + 5.0 * std::cos(0.21 * t);
    const double blobRow = 7.5 + 5.0 * std::sin(0.13 * t);
    std::vector<std::uint8_t> samples(protocol::kFrameSize);
    for (std::size_t n = 0; n < samples.size(); ++n) {
        const auto column = n / protocol::kFrameSide;
        const auto row = n % protocol::kFrameSide;
        const auto gradient = static_cast<int>((column + m_frames) % protocol::kFrameSide);
        const double dc = static_cast<double>(column) - blobColumn;
        const double dr = static_cast<double>(row) - blobRow;
        const auto blob = static_cast<int>(48.0 * std::exp(-(dc * dc + dr * dr) / 8.0));
        // With 16 columns the gradient reaches 15 and the blob 48, so their sum just meets the
        // limit of 63.
        samples[n] = static_cast<std::uint8_t>(std::min(gradient + blob, kBrightestSample));
    }
    return samples;
}

// The sweeps move on with every request, whichever register it reads.
std::uint8_t DeviceModel::registerValue(protocol::Register reg) const
{
    const std::uint64_t t = m_step;
    switch (reg) {
    case protocol::kIdent0: // identification
        return kIdent0Value;
    case protocol::kIdent1:
        return kIdent1Value;
    // Bits 7, 4 and 2 toggle, each at its own rate; the other bits follow
    // the request count, so a host has to mask them out.
    case protocol::kBits: {
        const auto bits = ((t / 40) % 2) << 7 | ((t / 64) % 2) << 4 | ((t / 100) % 2) << 2;
        return static_cast<std::uint8_t>(bits | (t & ~std::uint64_t{kReadBits}));
    }
    // 3, 4 and 6 sweep -128 ... 127 and back, each at its own rate; 5
    // counts up through 0 ... 255 and wraps.
    case protocol::kX3:
        return triangle(t);
    case protocol::kY4:
        return triangle(kY4Rate * t);
    case protocol::kX5:
        return static_cast<std::uint8_t>(kX5Rate * t);
    case protocol::kY6:
        return triangle(kY6Rate * t);
    // A 16-bit count of the frame requests so far: it does not change
    // between frames, so reading the two bytes one after the other gives
    // one value.
    case protocol::kZLow:
        return static_cast<std::uint8_t>(m_frames);
    case protocol::kZHigh:
        return static_cast<std::uint8_t>(m_frames >> kByteBits);
    }
    return 0; // never: answer() asks only for a register isRegister() names
}

void DeviceModel::addGarbage(std::vector<std::uint8_t>& reply)
{
    if (m_options.garbage <= 0.0)
        return;
    // Drawn by hand rather than through <random> distributions, whose output
    // differs between standard libraries: the bytes must follow from the seed.
    for (auto& byte : reply) {
        // The top 53 bits, scaled to lie from 0 up to but excluding 1, so a probability of 1 hits
        // every byte.
        const double chance = static_cast<double>(m_random() >> 11) * 0x1.0p-53;
        if (chance < m_options.garbage)
            byte = static_cast<std::uint8_t>(m_random());
    }
}

} // namespace pexa::sim
