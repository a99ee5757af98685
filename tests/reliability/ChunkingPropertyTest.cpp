// SPDX-License-Identifier: MIT
// A frame that arrives in pieces of any size at any spacing within the read
// time-out is assembled exactly.

#include "serial/DeviceExchange.h"
#include "serial/SerialPort.h"
#include "support/PtyPair.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <sstream>
#include <thread>

using namespace pexa;
using namespace pexa::test;
using namespace std::chrono_literals;

namespace {

struct Piece
{
    std::chrono::microseconds gap;
    Bytes bytes;
};

// A random frame cut into 1 to 32 bytes, each piece after a gap of at most
// 3 ms: at most 768 ms for the whole frame, inside the 1 s time-out. Drawn
// with plain modulo, since <random>'s distributions differ between
// standard libraries and a seed must replay everywhere.
std::vector<Piece> randomPieces(std::uint32_t seed, Bytes& frame)
{
    std::mt19937 random(seed);
    frame.resize(protocol::kFrameSize);
    for (auto& sample : frame)
        sample = static_cast<std::uint8_t>(random());
    std::vector<Piece> pieces;
    for (std::size_t at = 0; at < frame.size();) {
        const std::size_t size = std::min<std::size_t>(1 + random() % 32, frame.size() - at);
        const auto offset = static_cast<std::ptrdiff_t>(at);
        pieces.push_back({std::chrono::microseconds(random() % 3001),
                          Bytes(frame.begin() + offset,
                                frame.begin() + offset + static_cast<std::ptrdiff_t>(size))});
        at += size;
    }
    return pieces;
}

std::string describe(const std::vector<Piece>& pieces)
{
    std::ostringstream out;
    for (const auto& piece : pieces)
        out << piece.gap.count() << "us:" << piece.bytes.size() << " ";
    return out.str();
}

TEST(ChunkingProperty, FrameInRandomPiecesAtRandomGapsIsAssembledExactly)
{
    constexpr std::uint32_t kSeeds = 200;
    PtyPair pty;
    SerialPort port(pty.slavePath(), "pty", "test");
    ASSERT_TRUE(port.open().succeeded());

    for (std::uint32_t seed = 1; seed <= kSeeds; ++seed) {
        Bytes frame;
        const auto pieces = randomPieces(seed, frame);
        Bytes request;
        std::thread device([&] {
            request = pty.receive(1, 3s);
            for (const auto& piece : pieces) {
                std::this_thread::sleep_for(piece.gap);
                pty.send(piece.bytes);
            }
        });
        const auto got = requestFrame(port).bytes;
        device.join();

        ASSERT_EQ(request, Bytes{protocol::kFrameRequest}) << "seed " << seed;
        ASSERT_EQ(got, frame) << "seed " << seed << ", pieces " << describe(pieces);
        ASSERT_TRUE(pty.drain().empty()) << "seed " << seed;
        ASSERT_FALSE(port.hasHungUp()) << "seed " << seed;
    }
}

} // namespace
