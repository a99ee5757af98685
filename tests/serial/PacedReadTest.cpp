// SPDX-License-Identifier: MIT
// Frame reads from a device that keeps to the pace of a 57600-baud line (and
// of a slower one, where a frame cut short stops within a few bytes): the
// read gives what the device sent and ends when it did before pacing, while
// waking only a few times for a frame that takes 44 ms on the wire, also when
// the first bytes come late or slowly.
//
// How often a read wakes depends on when the device's thread and the kernel
// get to run, so each check of it takes the fewest wake-ups of a few reads:
// a busy machine may cost one read its pacing, never all of them.

#include "pexa-sim/SimulatedDevice.h"
#include "protocol/DeviceProtocol.h"
#include "serial/DeviceExchange.h"
#include "serial/SerialPort.h"
#include "support/PtyPair.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <functional>
#include <sys/resource.h>
#include <thread>

using namespace pexa;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr unsigned kBaud = 57600;
// One byte's time on the line, at 10 bits a byte.
constexpr auto kByteTime = std::chrono::nanoseconds(10 * 1'000'000'000LL / kBaud);
// Without pacing a read wakes every few bytes: some 40 times a frame.
constexpr long kMostWakeUps = 10;
constexpr int kAttempts = 3;

long voluntarySwitches()
{
    rusage usage{};
    ::getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nvcsw;
}

// Reads until one read wakes few times, at most kAttempts reads, each
// checked in full by read(wakeUps).
void expectFewWakeUps(const std::function<void(long& wakeUps)>& read)
{
    long fewest = LONG_MAX;
    for (int attempt = 0; attempt < kAttempts && fewest > kMostWakeUps; ++attempt) {
        long wakeUps = 0;
        ASSERT_NO_FATAL_FAILURE(read(wakeUps));
        fewest = std::min(fewest, wakeUps);
    }
    EXPECT_LE(fewest, kMostWakeUps) << "voluntary context switches during the read";
}

struct PacedCase
{
    const char* name;
    std::optional<std::size_t> frameBytes; // short frames; a full one otherwise
    // When the read ends, counted from the last byte's arrival. The upper
    // bounds leave room for a loaded machine.
    Clock::duration endsAtLeast;
    Clock::duration endsBelow;
    unsigned baud = kBaud; // the line's, and the device's pace
};

void PrintTo(const PacedCase& c, std::ostream* out)
{
    *out << c.name;
}

class PacedReadTest : public ::testing::TestWithParam<PacedCase>
{
};

// One paced frame read from a fresh device, its bytes handed over by a USB
// adapter with the given latency (0: none); gives its wake-ups.
void readPacedFrame(const PacedCase& c, long& wakeUps, unsigned adapterLatencyMillis = 0)
{
    sim::SimOptions options;
    options.paceBaud = c.baud;
    options.adapterLatencyMillis = adapterLatencyMillis;
    options.shortFrame = c.frameBytes;
    sim::SimulatedDevice device(options);
    SerialPort port(device.slavePath(), "paced", "test");
    ASSERT_TRUE(port.open().succeeded());
    ASSERT_TRUE(port.setSpeed(c.baud).succeeded() && port.commitSettings().succeeded());

    const long switchesBefore = voluntarySwitches();
    const auto frame = requestFrame(port).bytes;
    const auto ended = Clock::now();
    wakeUps = voluntarySwitches() - switchesBefore;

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
    // the host can have it: up to a byte's time on the wire later, paced.
    const Clock::time_point lastByte(reply.time);
    const auto byteTime = std::chrono::nanoseconds(10 * 1'000'000'000LL / c.baud);
    EXPECT_GE(ended - lastByte, c.endsAtLeast - 1ms - byteTime);
    EXPECT_LT(ended - lastByte, c.endsBelow);
}

TEST_P(PacedReadTest, GivesTheBytesSentAndEndsAsTheReadRulesSayWakingRarely)
{
    expectFewWakeUps([&](long& wakeUps) { readPacedFrame(GetParam(), wakeUps); });
}

INSTANTIATE_TEST_SUITE_P(Frames, PacedReadTest,
                         ::testing::Values(PacedCase{"FullFrame", std::nullopt, 0ms, 20ms},
                                           PacedCase{"ShortFrame", 200, 1s, 1s + 50ms},
                                           PacedCase{"FewBytes", 7, 1s, 1s + 50ms},
                                           // A byte takes over a millisecond.
                                           PacedCase{"FewBytesAt9600", 7, 1s, 1s + 50ms, 9600}),
                         [](const auto& info) { return std::string(info.param.name); });

// The same frames held by a USB adapter that hands them over in packets: a few
// bytes every millisecond, or full packets of 62 with the rest once its
// latency has passed. The read wakes as rarely as for bytes one by one (three
// or four times a frame), not once or twice for every packet.
constexpr long kMostWakeUpsInPackets = 5;

struct AdapterCase
{
    PacedCase read;
    unsigned latencyMillis;
};

void PrintTo(const AdapterCase& c, std::ostream* out)
{
    *out << c.read.name;
}

class AdapterPacketsTest : public ::testing::TestWithParam<AdapterCase>
{
};

TEST_P(AdapterPacketsTest, GivesTheBytesSentAndEndsAsTheReadRulesSayWakingRarely)
{
    long fewest = LONG_MAX;
    for (int attempt = 0; attempt < kAttempts && fewest > kMostWakeUpsInPackets; ++attempt) {
        long wakeUps = 0;
        ASSERT_NO_FATAL_FAILURE(readPacedFrame(GetParam().read, wakeUps, GetParam().latencyMillis));
        fewest = std::min(fewest, wakeUps);
    }
    EXPECT_LE(fewest, kMostWakeUpsInPackets) << "voluntary context switches during the read";
}

INSTANTIATE_TEST_SUITE_P(
    Packets, AdapterPacketsTest,
    ::testing::Values(AdapterCase{{"FullFrameEveryMillisecond", std::nullopt, 0ms, 20ms}, 1},
                      AdapterCase{{"FullFrameLatency16", std::nullopt, 0ms, 20ms}, 16},
                      AdapterCase{{"ShortFrameLatency16", 200, 1s, 1s + 50ms}, 16},
                      AdapterCase{{"FewBytesEveryMillisecond", 7, 1s, 1s + 50ms}, 1}),
    [](const auto& info) { return std::string(info.param.read.name); });

// A frame whose first bytes are held back before the rest streams at the
// line's speed, as a busy machine or a USB adapter can deliver it.
struct HeldBackStart
{
    const char* name;
    std::size_t bytes;          // sent before the frame streams
    Clock::duration gap;        // between these bytes
    Clock::duration pauseAfter; // before the rest
};

void PrintTo(const HeldBackStart& c, std::ostream* out)
{
    *out << c.name;
}

class HeldBackStartTest : public ::testing::TestWithParam<HeldBackStart>
{
};

// One frame read while a thread plays the device; gives its wake-ups.
void readHeldBackFrame(const HeldBackStart& c, long& wakeUps)
{
    test::PtyPair pty;
    SerialPort port(pty.slavePath(), "held back", "test");
    ASSERT_TRUE(port.open().succeeded());
    ASSERT_TRUE(port.setSpeed(kBaud).succeeded() && port.commitSettings().succeeded());

    test::Bytes frame(protocol::kFrameSize);
    for (std::size_t i = 0; i < frame.size(); ++i)
        frame[i] = static_cast<std::uint8_t>(i);
    Clock::time_point lastByte;
    std::thread device([&] {
        // Each byte has its due time, so a late wake-up does not slow
        // the stream.
        auto due = Clock::now();
        for (std::size_t i = 0; i < frame.size(); ++i) {
            std::this_thread::sleep_until(due);
            pty.send({frame[i]});
            due += i < c.bytes ? c.gap : kByteTime;
            if (i + 1 == c.bytes)
                due += c.pauseAfter;
        }
        lastByte = Clock::now();
    });

    const long switchesBefore = voluntarySwitches();
    const auto got = port.read(frame.size());
    const auto ended = Clock::now();
    wakeUps = voluntarySwitches() - switchesBefore;
    device.join();

    EXPECT_EQ(got.ending, IoEnding::Complete);
    EXPECT_EQ(got.bytes, std::optional(frame));
    EXPECT_LT(ended - lastByte, 20ms);
}

TEST_P(HeldBackStartTest, IsStillReadWithFewWakeUpsOnceTheBytesStream)
{
    expectFewWakeUps([&](long& wakeUps) { readHeldBackFrame(GetParam(), wakeUps); });
}

INSTANTIATE_TEST_SUITE_P(Starts, HeldBackStartTest,
                         ::testing::Values(HeldBackStart{"Late", 2, kByteTime, 6ms},
                                           HeldBackStart{"Slow", 4, 600us, 0ms}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
