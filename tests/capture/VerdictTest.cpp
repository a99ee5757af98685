// SPDX-License-Identifier: MIT
// The rig's checks, the exit status they give with the device's fate, and
// the run's figures counted from its polls.
#include "capture/Verdict.h"
#include "CaptureFixtures.h"
#include "capture/RunTally.h"
#include "protocol/PollTable.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>

#include <malloc.h>

using namespace pexa;
using namespace pexa::capture;
using namespace pexa::test;

namespace {

struct Faults
{
    int shortFrames;
    int timedOut;
    int lost;
    int outOfStep = 0;
};

RunFigures figures(double rate, Faults faults, int polls = 100)
{
    RunFigures f;
    f.polls = polls;
    f.pollsPerSecond = rate;
    f.shortFrames = faults.shortFrames;
    f.timedOutReads = faults.timedOut;
    f.lostReads = faults.lost;
    f.outOfStepPolls = faults.outOfStep;
    return f;
}

struct CheckCase
{
    const char* name;
    Thresholds thresholds;
    RunFigures figures;
    // Compared as a list, so the order matters as well: rate, short frames, timeouts, lost reads,
    // with no entry for a threshold that wasn't asked for.
    std::vector<std::pair<std::string, bool>> expected; // name, held
};

class ChecksTest : public ::testing::TestWithParam<CheckCase>
{
};

TEST_P(ChecksTest, EachThresholdAskedForIsCheckedAndAThresholdMetExactlyHolds)
{
    const CheckCase& c = GetParam();
    std::vector<std::pair<std::string, bool>> got;
    for (const CheckResult& check : evaluateChecks(c.thresholds, c.figures))
        got.emplace_back(check.name, check.held);
    EXPECT_EQ(got, c.expected);
}

const Thresholds kEveryThreshold{
    .minRate = 19.5, .maxShort = 2, .maxTimeouts = 3, .maxLost = 4, .maxOutOfStep = 5};

const Thresholds kNoneAllowed{.minRate = std::nullopt,
                              .maxShort = 0,
                              .maxTimeouts = std::nullopt,
                              .maxLost = 0,
                              .maxOutOfStep = 0};

INSTANTIATE_TEST_SUITE_P(
    Thresholds, ChecksTest,
    ::testing::Values(
        CheckCase{"none_asked",
                  {},
                  figures(0, {.shortFrames = 50, .timedOut = 50, .lost = 50, .outOfStep = 50}),
                  {{"min-polls", true}}},
        CheckCase{"all_met_exactly",
                  kEveryThreshold,
                  figures(19.5, {.shortFrames = 2, .timedOut = 3, .lost = 4, .outOfStep = 5}, 1),
                  {{"min-polls", true},
                   {"min-rate", true},
                   {"max-short", true},
                   {"max-timeouts", true},
                   {"max-lost", true},
                   {"max-out-of-step", true}}},
        CheckCase{"each_one_over",
                  kEveryThreshold,
                  figures(19.49, {.shortFrames = 3, .timedOut = 4, .lost = 5, .outOfStep = 6}),
                  {{"min-polls", true},
                   {"min-rate", false},
                   {"max-short", false},
                   {"max-timeouts", false},
                   {"max-lost", false},
                   {"max-out-of-step", false}}},
        CheckCase{"zero_tolerance",
                  kNoneAllowed,
                  figures(20, {.shortFrames = 1, .timedOut = 9, .lost = 0, .outOfStep = 1}),
                  {{"min-polls", true},
                   {"max-short", false},
                   {"max-lost", true},
                   {"max-out-of-step", false}}},
        // Nothing counted against a device that gave nothing to count.
        CheckCase{"no_poll_never_passes",
                  kNoneAllowed,
                  figures(0, {.shortFrames = 0, .timedOut = 0, .lost = 0}, 0),
                  {{"min-polls", false},
                   {"max-short", true},
                   {"max-lost", true},
                   {"max-out-of-step", true}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CheckDescriptionTest, NamesTheCheckTheFigureAndTheLimit)
{
    const auto checks = evaluateChecks(
        {.minRate = 18,
         .maxShort = 0,
         .maxTimeouts = std::nullopt,
         .maxLost = std::nullopt,
         .maxOutOfStep = 2},
        figures(12.5, {.shortFrames = 3, .timedOut = 0, .lost = 0, .outOfStep = 59}, 0));
    ASSERT_EQ(checks.size(), 4U);
    EXPECT_EQ(checks[0].description(), "min-polls: 0 polls, at least 1 allowed");
    EXPECT_EQ(checks[1].description(), "min-rate: 12.5 polls/s, at least 18 allowed");
    EXPECT_EQ(checks[2].description(), "max-short: 3 short frames, at most 0 allowed");
    EXPECT_EQ(checks[3].description(), "max-out-of-step: 59 out-of-step polls, at most 2 allowed");
}

struct StatusCase
{
    const char* name;
    DeviceOutcome device;
    std::vector<bool> held;
    ExitStatus expected;
};

class ExitStatusTest : public ::testing::TestWithParam<StatusCase>
{
};

TEST_P(ExitStatusTest, TheDevicesFateComesBeforeTheChecks)
{
    const StatusCase& c = GetParam();
    std::vector<CheckResult> checks;
    // The results are made by hand, without evaluateChecks, so that only the ranking is tested.
    // The measured value agrees with held: 0 meets the limit of 0 and 1 exceeds it.
    for (const bool held : c.held)
        checks.push_back(
            {.name = "max-short", .limit = 0, .measured = held ? 0.0 : 1.0, .held = held});
    EXPECT_EQ(code(exitStatusFor(c.device, checks)), code(c.expected));
}

// A lost device gives DeviceLost whether its checks held or failed, and one that never opened
// isn't rescued by a check that held. The checks decide only while the device held, where one
// failure among them is enough, and an empty list counts as held.
INSTANTIATE_TEST_SUITE_P(
    Statuses, ExitStatusTest,
    ::testing::Values(
        StatusCase{"no_checks", DeviceOutcome::Held, {}, ExitStatus::ChecksHeld},
        StatusCase{"all_held", DeviceOutcome::Held, {true, true}, ExitStatus::ChecksHeld},
        StatusCase{"one_failed", DeviceOutcome::Held, {true, false}, ExitStatus::CheckFailed},
        StatusCase{"lost_with_checks_held", DeviceOutcome::Lost, {true}, ExitStatus::DeviceLost},
        StatusCase{
            "lost_with_a_check_failed", DeviceOutcome::Lost, {false}, ExitStatus::DeviceLost},
        StatusCase{"never_opened", DeviceOutcome::NotOpened, {true}, ExitStatus::DeviceNotOpened}),
    [](const auto& info) { return std::string(info.param.name); });

// Scripts depend on these numbers, so renumbering the enum has to fail here. The parameterised
// test above compares code() with code() and wouldn't notice.
TEST(ExitStatusNumbersTest, AreTheDocumentedOnes)
{
    EXPECT_EQ(code(ExitStatus::ChecksHeld), 0);
    EXPECT_EQ(code(ExitStatus::CheckFailed), 1);
    EXPECT_EQ(code(ExitStatus::BadUsage), 2);
    EXPECT_EQ(code(ExitStatus::DeviceNotOpened), 3);
    EXPECT_EQ(code(ExitStatus::DeviceLost), 4);
}

TEST(RunTallyTest, CountsAsTheStatusBarDoesOverTheWholeRun)
{
    const auto t0 = knownRunClock().start();
    RunTally tally;
    tally.add(answeredPoll(t0));

    PollRecord shortOne = answeredPoll(t0 + 50ms);
    shortOne.frame.resize(200);
    shortOne.frameEnding = IoEnding::TimedOut; // a short frame, not a timed-out read
    shortOne.registers[1].value.reset();
    shortOne.registers[1].ending = IoEnding::TimedOut;
    shortOne.outOfStep = true;
    tally.add(shortOne);

    PollRecord hungUp = answeredPoll(t0 + 100ms);
    hungUp.frame.resize(128);
    hungUp.frameEnding = IoEnding::HungUp;
    for (RegisterReading& reading : hungUp.registers) {
        reading.value.reset();
        reading.ending = IoEnding::Failed;
    }
    tally.add(hungUp);

    const RunFigures f = tally.figures(150ms);
    EXPECT_EQ(f.polls, 3);
    EXPECT_EQ(f.wholeFrames, 1);
    EXPECT_EQ(f.shortFrames, 2);
    EXPECT_EQ(f.timedOutReads, 1);
    EXPECT_EQ(f.lostReads, protocol::kPollReplyCount); // every read of the last poll
    EXPECT_EQ(f.outOfStepPolls, 1);
    EXPECT_DOUBLE_EQ(f.seconds, 0.15);
    EXPECT_DOUBLE_EQ(f.pollsPerSecond, 20.0);
}

TEST(RunTallyTest, PollTimesArePercentilesOfThePolls)
{
    RunTally tally;
    EXPECT_FALSE(tally.figures(1s).p50.has_value());
    EXPECT_EQ(tally.figures(1s).pollsPerSecond, 0.0);
    PollRecord record = answeredPoll(knownRunClock().start());
    // 100 polls of 100 ms down to 1 ms: the 50th and 99th shortest are the ranks.
    for (int ms = 100; ms >= 1; --ms) {
        record.duration = std::chrono::milliseconds(ms);
        tally.add(record);
    }
    const RunFigures f = tally.figures(5s);
    EXPECT_EQ(f.p50, std::chrono::microseconds(50ms));
    EXPECT_EQ(f.p99, std::chrono::microseconds(99ms));

    RunTally one;
    record.duration = 7ms;
    one.add(record);
    EXPECT_EQ(one.figures(1s).p50, std::chrono::microseconds(7ms));
    EXPECT_EQ(one.figures(1s).p99, std::chrono::microseconds(7ms));
}

// More than a tally of fixed size could need: a million durations kept one by
// one take 8 MB.
constexpr std::size_t kFixedHeap = std::size_t{64} * 1024;

// What the heap holds, mapped blocks (large vectors) included.
std::size_t heapInUse()
{
    const struct mallinfo2 heap = ::mallinfo2();
    return heap.uordblks + heap.hblkhd;
}

// A run at --seconds' longest makes about 40 million polls: their durations
// must not be kept one by one, and the percentiles stay within a percent.
TEST(RunTallyTest, HoldsAMillionPollsInFixedMemoryWithPercentilesWithinAPercent)
{
    constexpr int kPolls = 1'000'000;
    constexpr int kStride = 7919; // a prime: the durations come in no order
    const auto durationOf = [](int i) { return 5ms + std::chrono::microseconds(i); };
    RunTally tally;
    PollRecord record = answeredPoll(knownRunClock().start());
    const std::size_t heapBefore = heapInUse();
    for (int n = 0; n < kPolls; ++n) {
        record.duration = durationOf(static_cast<int>((std::int64_t{n} * kStride) % kPolls));
        tally.add(record);
    }
    const std::size_t heapAfter = heapInUse();
    std::printf("the tally's heap grew by %zu bytes over %d polls\n",
                heapAfter > heapBefore ? heapAfter - heapBefore : 0, kPolls);
    EXPECT_LT(heapAfter, heapBefore + kFixedHeap) << "the tally grows with the polls";

    // Nearest rank of the durations 5 ms, 5 ms + 1 us, ...: the 500000th and
    // the 990000th.
    const RunFigures f = tally.figures(1h);
    ASSERT_TRUE(f.p50 && f.p99);
    const double p50 = std::chrono::duration<double, std::micro>(durationOf(499'999)).count();
    const double p99 = std::chrono::duration<double, std::micro>(durationOf(989'999)).count();
    EXPECT_NEAR(static_cast<double>(f.p50->count()), p50, p50 / 100);
    EXPECT_NEAR(static_cast<double>(f.p99->count()), p99, p99 / 100);
}

// The time bytes take at the line's speed, to the microsecond.
std::chrono::microseconds wireTimeOf(std::size_t bytes)
{
    return std::chrono::round<std::chrono::microseconds>(std::chrono::duration<double>(
        static_cast<double>(bytes * protocol::kBitsPerByte) / protocol::kBaudRate));
}

TEST(RunTallyTest, SplitsEachPollsTimeIntoWireAndWaitingAsTheStatusBarDoes)
{
    RunTally tally;
    EXPECT_FALSE(tally.figures(1s).wireTime.p50.has_value());
    EXPECT_FALSE(tally.figures(1s).waitTime.p99.has_value());
    // 100 polls whose frames took 1 ms to 100 ms to start, each register 1 ms
    // more: the 50th and 99th shortest waits are the ranks. Every poll moved
    // a frame and each register's bytes at 57600 baud.
    PollRecord record = answeredPoll(knownRunClock().start());
    for (int ms = 100; ms >= 1; --ms) {
        record.frameTiming.replyWait = std::chrono::milliseconds(ms);
        tally.add(record);
    }
    const RunFigures f = tally.figures(5s);
    EXPECT_EQ(f.wireTime.p50, wireTimeOf(protocol::kPollWireBytes));
    EXPECT_EQ(f.wireTime.p99, wireTimeOf(protocol::kPollWireBytes));
    ASSERT_TRUE(f.waitTime.p50 && f.waitTime.p99);
    // Each poll waited its frame's time and 1 ms a register.
    const auto registersWait = static_cast<double>(protocol::kPollTable.size()) * 1000;
    EXPECT_NEAR(f.waitTime.p50->count(), 50000 + registersWait, 570) << "to within a percent";
    EXPECT_NEAR(f.waitTime.p99->count(), 99000 + registersWait, 1060);

    // Replies that never came count no wait; only the requests went out.
    PollRecord silent = record;
    silent.frame.clear();
    silent.frameTiming = {.bytesMoved = 1, .replyWait = std::nullopt};
    for (RegisterReading& reading : silent.registers)
        reading = {.reg = reading.reg,
                   .value = std::nullopt,
                   .ending = IoEnding::TimedOut,
                   .timing = {.bytesMoved = 1, .replyWait = std::nullopt}};
    RunTally unanswered;
    unanswered.add(silent);
    EXPECT_EQ(unanswered.figures(1s).wireTime.p50, wireTimeOf(protocol::kPollRequests.size()));
    EXPECT_EQ(unanswered.figures(1s).waitTime.p50, 0us);
}

} // namespace
