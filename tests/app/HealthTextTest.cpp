// SPDX-License-Identifier: MIT
// The health's words, with the polls' times chosen rather than measured:
// the whole tip, to the tenth of a millisecond, and the remedy's command for
// a path the shell must be given quoted.

#include "app/HealthText.h"
#include "core/LinkStatus.h"
#include "core/PollRecord.h"
#include "protocol/DeviceProtocol.h"
#include "support/QtPrinting.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <ostream>
#include <string>

namespace pexa::test {
namespace {

using namespace std::chrono_literals;

// 288 bytes take 50.0 ms at 57600 baud, ten bits a byte.
constexpr std::size_t kBytesOf50ms = 288;

struct PollTimes
{
    std::chrono::steady_clock::duration wait;
    std::chrono::steady_clock::duration duration;
};

// A poll whose frame moved every byte and waited to start; its registers
// read back at once and moved nothing.
PollRecord pollOf(PollTimes times)
{
    PollRecord record;
    record.duration = times.duration;
    record.frame.assign(protocol::kFrameSize, 0);
    record.frameEnding = IoEnding::Complete;
    record.frameTiming = {.bytesMoved = kBytesOf50ms, .replyWait = times.wait};
    for (RegisterReading& reading : record.registers)
        reading.ending = IoEnding::Complete;
    return record;
}

struct TipCase
{
    const char* name;
    std::chrono::steady_clock::duration wait;
    std::optional<int> adapterLatency;
    std::string path;
    QString timeSplit;
};

void PrintTo(const TipCase& c, std::ostream* out)
{
    *out << c.name;
}

class HealthTipTest : public ::testing::TestWithParam<TipCase>
{
};

TEST_P(HealthTipTest, SplitsThePollsTimeAndNamesTheRemedyWhereItHelps)
{
    const TipCase& c = GetParam();
    LinkStatus status;
    status.held(c.path, protocol::kBaudRate, {});
    if (c.adapterLatency)
        status.adapterLatencyRead(*c.adapterLatency);
    HealthText text;
    text.follow(status);
    EXPECT_EQ(text.timeSplit(), QString()) << "a tip before the first poll";

    status.pollDone(pollOf({.wait = c.wait, .duration = 60ms}));
    text.follow(status);
    EXPECT_EQ(text.timeSplit(), c.timeSplit);
}

const QString kQuickSplit =
    QStringLiteral("Last poll: 50.0 ms on the wire, 2.0 ms waiting for replies to start\n"
                   "Since the open: on the wire p50 50.0 ms, p99 50.0 ms; "
                   "waiting p50 2.0 ms, p99 2.0 ms");
const QString kSlowSplit =
    QStringLiteral("Last poll: 50.0 ms on the wire, 80.0 ms waiting for replies to start\n"
                   "Since the open: on the wire p50 50.0 ms, p99 50.0 ms; "
                   "waiting p50 80.0 ms, p99 80.0 ms\n"
                   "The replies wait longer to start than their bytes take: that usually "
                   "means an adapter that holds replies back before handing them over");

INSTANTIATE_TEST_SUITE_P(
    Polls, HealthTipTest,
    ::testing::Values(
        TipCase{"RepliesQuickToStart", 2ms, std::nullopt, "/dev/ttyUSB0", kQuickSplit},
        TipCase{"RepliesQuickToStartOnASlowAdapter", 2ms, 16, "/dev/ttyUSB0", kQuickSplit},
        TipCase{"RepliesSlowToStartOnNoFtdiAdapter", 80ms, std::nullopt, "/dev/ttyUSB0",
                kSlowSplit},
        TipCase{"RepliesSlowToStartOnAFastAdapter", 80ms, 1, "/dev/ttyUSB0", kSlowSplit},
        TipCase{"RepliesSlowToStartOnASlowAdapter", 80ms, 16, "/dev/ttyUSB0",
                kSlowSplit + QStringLiteral("\nThis FTDI adapter holds them for 16 ms: the "
                                            "Device menu's Make line fast, or setserial "
                                            "/dev/ttyUSB0 low_latency, makes that 1 ms")},
        TipCase{"ThePathTheShellMustBeGivenQuoted", 80ms, 16, "/dev/serial/by-id/it's here",
                kSlowSplit + QStringLiteral("\nThis FTDI adapter holds them for 16 ms: the "
                                            "Device menu's Make line fast, or setserial "
                                            "'/dev/serial/by-id/it'\\''s here' low_latency, "
                                            "makes that 1 ms")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HealthTextTest, CountsSinceTheOpenWithTheLastPollsTimeRounded)
{
    LinkStatus status;
    status.held("/dev/ttyUSB0", protocol::kBaudRate, {});
    HealthText text;
    text.follow(status);
    EXPECT_EQ(text.counts(), QStringLiteral("polls 0 · frames 0 · short 0 · timed out 0 · "
                                            "lost 0 · out of step 0 · last poll 0 ms"));

    status.pollDone(pollOf({.wait = 2ms, .duration = 49ms}));
    PollRecord lost = pollOf({.wait = 2ms, .duration = 12600us});
    lost.frame.resize(100);
    lost.registers.front().ending = IoEnding::TimedOut;
    lost.registers.back().ending = IoEnding::HungUp;
    lost.outOfStep = true;
    status.pollDone(lost);
    text.follow(status);
    EXPECT_EQ(text.counts(), QStringLiteral("polls 2 · frames 1 · short 1 · timed out 1 · "
                                            "lost 1 · out of step 1 · last poll 13 ms"));
}

} // namespace
} // namespace pexa::test
