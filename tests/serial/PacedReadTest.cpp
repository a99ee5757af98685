// SPDX-License-Identifier: MIT
// Frame reads from a device that keeps to the pace of a 57600-baud line: the
// read gives what the device sent and ends when it did before pacing, while
// waking only a few times for a frame that takes 44 ms on the wire.

#include "pexa-sim/SimulatedDevice.h"
#include "protocol/DeviceProtocol.h"
#include "serial/DeviceExchange.h"
#include "serial/SerialPort.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sys/resource.h>

using namespace pexa;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr unsigned kBaud = 57600;

long voluntarySwitches()
{
    rusage usage{};
    ::getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nvcsw;
}

struct PacedCase
{
    const char* name;
    std::optional<std::size_t> frameBytes; // short frames; a full one otherwise
    // When the read ends, counted from the last byte's arrival. The upper
    // bounds leave room for a loaded machine.
    Clock::duration endsAtLeast;
    Clock::duration endsBelow;
};

void PrintTo(const PacedCase& c, std::ostream* out)
{
    *out << c.name;
}

class PacedReadTest : public ::testing::TestWithParam<PacedCase>
{
};

TEST_P(PacedReadTest, GivesTheBytesSentAndEndsAsTheReadRulesSayWakingRarely)
{
    const auto& c = GetParam();
    sim::SimOptions options;
    options.paceBaud = kBaud;
    options.shortFrame = c.frameBytes;
    sim::SimulatedDevice device(options);
    SerialPort port(device.slavePath(), "paced", "test");
    ASSERT_FALSE(port.open());
    ASSERT_TRUE(port.setSpeed(kBaud) && port.commitSettings());

    const long switchesBefore = voluntarySwitches();
    const auto frame = requestFrame(port);
    const auto ended = Clock::now();
    const long wakeUps = voluntarySwitches() - switchesBefore;

    // The reply is logged once its last byte is written, which can be just
    // after the read has it.
    ASSERT_TRUE(device.log().waitFor([](const auto& events) { return events.size() >= 2; }, 5s));
    const auto sent = device.log().events();
    ASSERT_EQ(sent.size(), 2U); // rx 41, tx 41 with the reply
    const auto& reply = sent.back();
    ASSERT_EQ(reply.kind, sim::WireEvent::Kind::Sent);
    EXPECT_EQ(frame, reply.reply);
    EXPECT_EQ(reply.reply.size(), c.frameBytes.value_or(protocol::kFrameSize));
    // The log takes its time once the last byte is written, a little after
    // the host can have it.
    const Clock::time_point lastByte(reply.time);
    EXPECT_GE(ended - lastByte, c.endsAtLeast - 1ms);
    EXPECT_LT(ended - lastByte, c.endsBelow);
    // Without pacing the read wakes every few bytes: some 40 times a frame.
    EXPECT_LE(wakeUps, 10) << "voluntary context switches during the read";
}

INSTANTIATE_TEST_SUITE_P(Frames, PacedReadTest,
                         ::testing::Values(PacedCase{"FullFrame", std::nullopt, 0ms, 20ms},
                                           PacedCase{"ShortFrame", 200, 1s, 1s + 50ms},
                                           PacedCase{"FewBytes", 7, 1s, 1s + 50ms}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
