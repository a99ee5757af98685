// SPDX-License-Identifier: MIT
#include "SimHost.h"

#include "pexa-sim/SimulatedDevice.h"
#include "protocol/DeviceProtocol.h"
#include "support/PtyPair.h"
#include "support/WireRecord.h"

#include <algorithm>
#include <array>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>

namespace pexa::test {
namespace {

// Runs a SimulatedDevice inside the test process and talks to it through a SimHost opened on its
// slave path, so requests and replies cross a real pseudo-terminal. A test sends request bytes,
// checks the bytes that come back, and in several cases compares them with the Sent events in the
// device's own log. Register tests poll until the values have covered their range, since the
// device picks them. The last tests pass in a master owned by a PtyPair, or stop the device in the
// middle of a reply.
constexpr auto kAllRegisters = std::to_array<std::uint8_t>({0, 1, 2, 3, 4, 5, 6, 14, 15});

std::vector<std::uint8_t> lastReplyTo(const SimulatedDevice& device, std::uint8_t request)
{
    // Searches from the back, so of several replies to the same request the newest wins. An empty
    // result can mean that nothing was logged for the request or that the logged reply had no
    // bytes.
    const auto sent = eventsOf(device.log().events(), WireEvent::Kind::Sent);
    const auto last = std::find_if(sent.rbegin(), sent.rend(),
                                   [&](const WireEvent& event) { return event.byte == request; });
    return last == sent.rend() ? std::vector<std::uint8_t>{} : last->reply;
}

TEST(SimulatedDevice, SlaveStartsRawWithoutEchoAt9600Baud)
{
    SimulatedDevice device;
    SimHost host(device.slavePath());
    termios line{};
    ASSERT_EQ(::tcgetattr(host.fd(), &line), 0);
    // The line carries binary data, so any terminal processing would corrupt it. With ECHO, the
    // device's replies would come back to it as requests; ICRNL would turn 0x0d into 0x0a, and
    // ISTRIP would cut 0xff to 0x7f.
    EXPECT_EQ(line.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0U);
    EXPECT_EQ(line.c_iflag & (ICRNL | INLCR | IXON | ISTRIP), 0U);
    EXPECT_EQ(line.c_oflag & OPOST, 0U);
    // VMIN 1 with VTIME 0 lets a blocking read return as soon as one byte is there, without a
    // timer.
    EXPECT_EQ(line.c_cc[VMIN], 1);
    EXPECT_EQ(line.c_cc[VTIME], 0);
    EXPECT_EQ(::cfgetispeed(&line), B9600);
    EXPECT_EQ(::cfgetospeed(&line), B9600);
}

TEST(SimulatedDevice, AnswersFrameRequestsWithMovingUnsaturatedPictures)
{
    SimulatedDevice device;
    SimHost host(device.slavePath());
    const auto first = host.ask(kFrame, protocol::kFrameSize);
    const auto second = host.ask(kFrame, protocol::kFrameSize);
    EXPECT_TRUE(host.listen().empty());

    ASSERT_EQ(first.size(), protocol::kFrameSize);
    ASSERT_EQ(second.size(), protocol::kFrameSize);
    // Two frames in a row must differ, and within each the darkest value must lie below the
    // brightest, so neither a frozen nor a flat picture passes.
    EXPECT_NE(first, second);
    for (const auto& frame : {first, second}) {
        const auto [darkest, brightest] = std::minmax_element(frame.begin(), frame.end());
        EXPECT_LE(*brightest, 63);
        EXPECT_LT(*darkest, *brightest);
    }
    EXPECT_EQ(lastReplyTo(device, kFrame), second);
}

TEST(SimulatedDevice, AnswersEachRegisterWithOneByteInRequestOrder)
{
    SimulatedDevice device;
    SimHost host(device.slavePath());
    const std::vector<std::uint8_t> requests(kAllRegisters.begin(), kAllRegisters.end());
    host.send(requests);
    // Whatever arrives after the expected nine bytes is appended, so a surplus reply fails the
    // size check instead of going unseen. That check also guards the indexing below.
    auto replies = host.receive(requests.size());
    const auto more = host.listen();
    replies.insert(replies.end(), more.begin(), more.end());

    ASSERT_EQ(replies.size(), requests.size());
    EXPECT_EQ(replies[0], 0x50);
    EXPECT_EQ(replies[1], 0x58);
    const auto sent = eventsOf(device.log().events(), WireEvent::Kind::Sent);
    ASSERT_EQ(sent.size(), requests.size());
    for (std::size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i].byte, requests[i]);
        EXPECT_EQ(sent[i].reply, std::vector<std::uint8_t>{replies[i]});
    }
}

// One register and the extremes its replies must reach. isSigned decides how the byte is read: the
// signed registers here run from -128 to 127, the unsigned one from 0 to 255.
struct Sweep
{
    const char* name;
    std::uint8_t reg;
    bool isSigned;
    int lowest;
    int highest;
};

void PrintTo(const Sweep& param, std::ostream* os)
{
    *os << param.name;
}

class RegisterSweep : public testing::TestWithParam<Sweep>
{
};

TEST_P(RegisterSweep, CoversItsWholeRange)
{
    const auto& sweep = GetParam();
    SimulatedDevice device;
    SimHost host(device.slavePath());
    // Both start values lie outside what a byte can hold, so the first reply replaces them both.
    // The sweep must then touch each end of its range within 600 requests.
    int lowest = 1000;
    int highest = -1000;
    for (int i = 0; i < 600; ++i) {
        const auto reply = host.ask(sweep.reg, 1);
        ASSERT_EQ(reply.size(), 1U);
        const int value = sweep.isSigned ? asSigned(reply[0]) : reply[0];
        lowest = std::min(lowest, value);
        highest = std::max(highest, value);
    }
    EXPECT_EQ(lowest, sweep.lowest);
    EXPECT_EQ(highest, sweep.highest);
}

INSTANTIATE_TEST_SUITE_P(SimulatedDevice, RegisterSweep,
                         testing::Values(Sweep{"XSlider", 3, true, -128, 127},
                                         Sweep{"YSlider", 4, true, -128, 127},
                                         Sweep{"XLevel", 5, false, 0, 255},
                                         Sweep{"YLevel", 6, true, -128, 127}),
                         [](const auto& info) { return info.param.name; });

TEST(SimulatedDevice, ButtonBitsEachTurnOnAndOff)
{
    SimulatedDevice device;
    SimHost host(device.slavePath());
    std::uint8_t everSet = 0;
    std::uint8_t everClear = 0;
    for (int i = 0; i < 600; ++i) {
        const auto reply = host.ask(protocol::kBits, 1);
        ASSERT_EQ(reply.size(), 1U);
        everSet |= reply[0];
        everClear |= static_cast<std::uint8_t>(~reply[0]);
    }
    for (const int bit : {7, 4, 2}) {
        EXPECT_TRUE(everSet & (1 << bit)) << "bit " << bit;
        EXPECT_TRUE(everClear & (1 << bit)) << "bit " << bit;
    }
}

TEST(SimulatedDevice, ZCountsTheFramesAskedFor)
{
    SimulatedDevice device;
    SimHost host(device.slavePath());
    std::size_t frames = 0;
    // The targets are running totals: frames keeps its value between rounds, so the loop asks for
    // 0, 1, 254, 1 and 44 more frames. The step from 255 to 256 checks the carry into the high
    // byte, and 300 reads back as 1 << 8 | 44. Register reads in between must not count.
    for (const std::size_t target : {0, 1, 255, 256, 300}) {
        for (; frames < target; ++frames)
            ASSERT_EQ(host.ask(kFrame, protocol::kFrameSize).size(), protocol::kFrameSize);
        const auto high = host.ask(protocol::kZHigh, 1);
        const auto low = host.ask(protocol::kZLow, 1);
        ASSERT_EQ(high.size(), 1U);
        ASSERT_EQ(low.size(), 1U);
        EXPECT_EQ(high[0] << 8 | low[0], target);
    }
}

TEST(SimulatedDevice, ServesAMasterTheCallerOwnsAndLeavesItAsFound)
{
    PtyPair pair;
    const int flags = ::fcntl(pair.master(), F_GETFL);
    {
        // The inner scope destroys the host and then the device while the pair stays open. Only
        // after that can the flags and the unanswered request show what the device left behind.
        SimulatedDevice device(pair.master());
        EXPECT_EQ(device.slavePath(), pair.slavePath());
        SimHost host(pair.slavePath());
        EXPECT_EQ(host.ask(kFrame, protocol::kFrameSize).size(), protocol::kFrameSize);
        EXPECT_EQ(host.ask(protocol::kIdent1, 1), std::vector<std::uint8_t>{0x58});
    }
    EXPECT_EQ(::fcntl(pair.master(), F_GETFL), flags);
    SimHost host(pair.slavePath());
    host.send({protocol::kIdent0});
    EXPECT_EQ(pair.receive(1), std::vector<std::uint8_t>{protocol::kIdent0});
}

TEST(SimulatedDevice, HangingUpOnABorrowedMasterOnlyEndsServing)
{
    PtyPair pair;
    SimOptions options;
    options.hangupAfter = 1;
    SimulatedDevice device(pair.master(), options);
    SimHost host(pair.slavePath());
    EXPECT_EQ(host.ask(protocol::kIdent0, 1), std::vector<std::uint8_t>{0x50});
    // Sending the next request before the hang-up is logged could let the device still take it, so
    // the test waits for that event first.
    EXPECT_TRUE(device.log().waitFor(
        [](const auto& events) {
            return !events.empty() && events.back().kind == WireEvent::Kind::HungUp;
        },
        kPatience));

    // Nobody serves the line any more, but it is still up: the next request
    // reaches the master unanswered.
    host.send({protocol::kIdent1});
    EXPECT_EQ(pair.receive(1), std::vector<std::uint8_t>{protocol::kIdent1});
    EXPECT_FALSE(host.hungUp());
}

TEST(SimulatedDevice, StopEndsAReplyMidway)
{
    SimOptions options;
    options.dribbleMicros = 100'000;
    SimulatedDevice device(options);
    SimHost host(device.slavePath());
    host.send({kFrame});
    auto got = host.receive(2);
    ASSERT_EQ(got.size(), 2U);
    device.stop();
    EXPECT_TRUE(device.finished());
    EXPECT_TRUE(device.status().succeeded()) << device.status().error().message();
    const auto more = host.listen();
    got.insert(got.end(), more.begin(), more.end());

    const auto sent = lastReplyTo(device, kFrame);
    EXPECT_LT(sent.size(), protocol::kFrameSize);
    EXPECT_EQ(sent, got);
}

} // namespace
} // namespace pexa::test
