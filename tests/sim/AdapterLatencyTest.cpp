// SPDX-License-Identifier: MIT
// Replies handed over as a USB serial adapter of the FTDI kind holds them:
// the bytes come into the adapter at the line's pace and wait there until 62
// wait or its latency has passed since the first of them, then reach the far
// side of the pty together.
//
// A loaded machine can only make bytes later, so each byte's earliest time
// is checked on every read. That the bytes come in their packets, neither cut
// nor (where the packets are far enough apart) run together, needs the reader
// to keep up: it is taken from the best of a few replies.

#include "SimHost.h"

#include "pexa-sim/SimulatedDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <poll.h>
#include <set>
#include <unistd.h>

namespace pexa::test {
namespace {

using Clock = std::chrono::steady_clock;
using Duration = Clock::duration;

constexpr int kAttempts = 3;
// Packets due at least this far apart are read apart by a reader that keeps
// up; at least half of them must be, in the best reply.
constexpr Duration kApart = 900us;

struct AdapterCase
{
    const char* name;
    unsigned baud; // 0: unpaced
    unsigned latencyMillis;
    std::uint8_t request;
    std::size_t replyBytes;
    std::size_t packets; // as the rule gives them, written out as a check
};

// A read of the far side: when it returned, counted from the request's
// write, and how many bytes had come by then.
struct Arrival
{
    Duration at;
    std::size_t bytesSoFar;
};

// Sends the case's request and reads its reply's bytes as they come.
std::vector<Arrival> arrivals(SimHost& host, const AdapterCase& c)
{
    const std::size_t count = c.replyBytes;
    std::vector<Arrival> out;
    std::size_t got = 0;
    const auto start = Clock::now();
    host.send({c.request});
    while (got < count && Clock::now() - start < kPatience) {
        pollfd p{host.fd(), POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(kPatience.count())) <= 0)
            break;
        std::array<std::uint8_t, 512> buffer{};
        const auto n = ::read(host.fd(), buffer.data(), buffer.size());
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
        out.push_back({Clock::now() - start, got});
    }
    return out;
}

// A packet as the adapter hands it over: the count of the reply's bytes
// sent once it is out, and when it is due, counted from the request.
struct Packet
{
    std::size_t bytesSoFar;
    Duration due;
};

// Reply byte i comes into the adapter once the request byte and bytes 0 to
// i have crossed the line.
std::vector<Packet> packetsDue(const AdapterCase& c)
{
    const std::uint64_t baud = c.baud;
    const auto comesIn = [&](std::size_t i) {
        return baud == 0 ? Duration::zero()
                         : Duration(std::chrono::nanoseconds((i + 2) * 10'000'000'000ULL / baud));
    };
    std::vector<Packet> packets;
    for (std::size_t first = 0; first < c.replyBytes;) {
        const auto timerRunsOut = comesIn(first) + std::chrono::milliseconds(c.latencyMillis);
        std::size_t end = first + 1;
        while (end < c.replyBytes && end - first < sim::kAdapterPacketBytes &&
               comesIn(end) <= timerRunsOut)
            ++end;
        const bool full = end - first == sim::kAdapterPacketBytes;
        packets.push_back({end, full ? comesIn(end - 1) : timerRunsOut});
        first = end;
    }
    return packets;
}

void PrintTo(const AdapterCase& c, std::ostream* os)
{
    *os << c.name;
}

class AdapterLatency : public testing::TestWithParam<AdapterCase>
{
};

TEST_P(AdapterLatency, RepliesReachTheHostInPacketsNoSoonerThanDue)
{
    const auto& c = GetParam();
    const auto packets = packetsDue(c);
    ASSERT_EQ(packets.size(), c.packets);
    std::set<std::size_t> boundaries;
    std::size_t apart = 0; // packets due kApart or more after the one before
    for (std::size_t i = 0; i < packets.size(); ++i) {
        boundaries.insert(packets[i].bytesSoFar);
        if (i > 0 && packets[i].due - packets[i - 1].due >= kApart)
            ++apart;
    }

    SimulatedDevice device(SimOptions{.paceBaud = c.baud, .adapterLatencyMillis = c.latencyMillis});
    SimHost host(device.slavePath());
    bool inPackets = false;
    for (int attempt = 0; attempt < kAttempts && !inPackets; ++attempt) {
        const auto got = arrivals(host, c);
        ASSERT_FALSE(got.empty());
        ASSERT_EQ(got.back().bytesSoFar, c.replyBytes);
        std::set<std::size_t> readEnds;
        for (const auto& arrival : got) {
            // The packet holding the last byte read so far.
            const auto packet = std::find_if(packets.begin(), packets.end(), [&](const Packet& p) {
                return p.bytesSoFar >= arrival.bytesSoFar;
            });
            ASSERT_NE(packet, packets.end());
            EXPECT_GE(arrival.at, packet->due) << "byte " << arrival.bytesSoFar << " came early";
            readEnds.insert(arrival.bytesSoFar);
        }
        const bool uncut =
            std::includes(boundaries.begin(), boundaries.end(), readEnds.begin(), readEnds.end());
        std::size_t seenApart = 0;
        for (std::size_t i = 1; i < packets.size(); ++i) {
            if (packets[i].due - packets[i - 1].due >= kApart &&
                readEnds.contains(packets[i - 1].bytesSoFar))
                ++seenApart;
        }
        inPackets = uncut && 2 * seenApart >= apart;
    }
    EXPECT_TRUE(inPackets) << "no reply came in its packets, uncut and apart";
}

INSTANTIATE_TEST_SUITE_P(PexaSim, AdapterLatency,
                         testing::Values(
                             // Full packets every 62 byte times (10.8 ms), the last 8 bytes 16 ms
                             // after the first of them came in.
                             AdapterCase{"FrameLatency16At57600", 57600, 16, kFrame, 256, 5},
                             // A register's byte waits out the whole latency.
                             AdapterCase{"RegisterLatency16At57600", 57600, 16, 1, 1, 1},
                             // Made fast: 6 bytes a millisecond or so.
                             AdapterCase{"FrameLatency1At57600", 57600, 1, kFrame, 256, 43},
                             // Without pacing every byte comes in at once: full packets at once,
                             // the rest after the latency.
                             AdapterCase{"FrameLatency5Unpaced", 0, 5, kFrame, 256, 5}),
                         [](const auto& info) { return info.param.name; });

} // namespace
} // namespace pexa::test
