// SPDX-License-Identifier: MIT
// The history's marks, over a store fed polls and events made up here: which
// faults and link events make one and what it says, gaps only while Run is
// on, what eviction and a clear leave, and what a catch-up costs.

#include "core/HistoryMarks.h"
#include "core/PollHistory.h"
#include "core/PollRecord.h"
#include "protocol/DeviceProtocol.h"
#include "protocol/PollTable.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

using namespace pexa;
using namespace std::chrono_literals;
using Kind = HistoryMark::Kind;

namespace {

const auto kStart = std::chrono::steady_clock::time_point(1000s);
constexpr auto kDuration = 40ms;

std::chrono::steady_clock::time_point at(std::chrono::milliseconds offset)
{
    return kStart + offset;
}

// A whole poll, nothing wrong with it.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): a poll is (start, duration)
PollRecord wholePoll(std::chrono::milliseconds start,
                     std::chrono::milliseconds duration = kDuration)
{
    PollRecord record;
    record.started = at(start);
    record.duration = duration;
    record.frame.assign(protocol::kFrameSize, 7);
    record.frameEnding = IoEnding::Complete;
    for (std::size_t row = 0; row < protocol::kPollTable.size(); ++row) {
        record.registers.at(row) = {.reg = protocol::kPollTable.at(row).reg,
                                    .value = 1,
                                    .ending = IoEnding::Complete,
                                    .timing = {}};
    }
    for (auto& value : record.values)
        value = 1;
    return record;
}

LinkEvent eventAt(LinkEvent::Kind kind, std::chrono::milliseconds offset, std::string path = {},
                  std::string reason = {})
{
    return {.kind = kind,
            .at = at(offset),
            .wallAt = std::chrono::system_clock::time_point(1'700'000'000s) + offset,
            .path = std::move(path),
            .reason = std::move(reason)};
}

// What a person is shown of a mark, but for its time.
struct Seen
{
    Kind kind;
    std::uint64_t poll;
    std::string detail;
    bool operator==(const Seen&) const = default;
};

void PrintTo(const Seen& seen, std::ostream* out)
{
    *out << "kind " << static_cast<int>(seen.kind) << " at poll " << seen.poll << " \""
         << seen.detail << "\"";
}

std::vector<Seen> seen(const HistoryMarks& marks)
{
    std::vector<Seen> all;
    for (const HistoryMark& mark : marks.all())
        all.push_back({mark.kind, mark.poll, mark.detail});
    return all;
}

// Three polls 50 ms apart while Run is on; the middle one, or an event
// between the first two, is the case's.
struct MarkCase
{
    const char* name;
    std::function<void(PollRecord&)> middlePoll;
    std::vector<LinkEvent> between;
    std::vector<Seen> expected;
};

void PrintTo(const MarkCase& markCase, std::ostream* out)
{
    *out << markCase.name;
}

class MarkKinds : public ::testing::TestWithParam<MarkCase>
{
};

TEST_P(MarkKinds, EachFaultAndLinkEventMarksItsPoll)
{
    PollHistory history(1min);
    HistoryMarks marks(history);
    history.linkEvent(eventAt(LinkEvent::Kind::RunOn, -10ms));
    history.pollDone(wholePoll(0ms));
    for (const LinkEvent& event : GetParam().between)
        history.linkEvent(event);
    PollRecord middle = wholePoll(50ms);
    if (GetParam().middlePoll)
        GetParam().middlePoll(middle);
    history.pollDone(middle);
    history.pollDone(wholePoll(100ms));
    marks.catchUp();

    EXPECT_EQ(seen(marks), GetParam().expected);
}

void setRegisterEnding(PollRecord& record, std::uint8_t reg, IoEnding ending)
{
    for (std::size_t row = 0; row < protocol::kPollTable.size(); ++row) {
        if (protocol::kPollTable.at(row).reg == reg) {
            record.registers.at(row).ending = ending;
            record.registers.at(row).value.reset();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Fed, MarkKinds,
    ::testing::Values(
        MarkCase{"WholePolls", {}, {}, {}},
        MarkCase{"ShortFrame",
                 [](PollRecord& poll) {
                     poll.frame.resize(142);
                     poll.frameEnding = IoEnding::TimedOut;
                 },
                 {},
                 {{Kind::ShortFrame, 1, "142 of 256 bytes"}}},
        MarkCase{"TimedOutReadsMarkThePollOnce",
                 [](PollRecord& poll) {
                     setRegisterEnding(poll, protocol::kX3, IoEnding::TimedOut);
                     setRegisterEnding(poll, protocol::kZHigh, IoEnding::TimedOut);
                 },
                 {},
                 {{Kind::TimedOutRead, 1, "registers 3, 15"}}},
        MarkCase{"LostReads",
                 [](PollRecord& poll) {
                     poll.frame.clear();
                     poll.frameEnding = IoEnding::HungUp;
                     setRegisterEnding(poll, protocol::kY6, IoEnding::Failed);
                 },
                 {},
                 {{Kind::ShortFrame, 1, "0 of 256 bytes"},
                  {Kind::LostRead, 1, "frame hung up; register 6 failed"}}},
        MarkCase{
            "OutOfStep",
            [](PollRecord& poll) { poll.outOfStep = true; },
            {},
            {{Kind::OutOfStep, 1, "input was waiting before a request or after the last reply"}}},
        MarkCase{"HangUpAndReopen",
                 {},
                 {eventAt(LinkEvent::Kind::HungUp, 42ms, "/dev/ttyUSB0"),
                  eventAt(LinkEvent::Kind::Reopened, 45ms, "/dev/ttyUSB0")},
                 {{Kind::HungUp, 1, "/dev/ttyUSB0"}, {Kind::Reopened, 1, "/dev/ttyUSB0"}}},
        MarkCase{"FailedOpenSaysWhy",
                 {},
                 {eventAt(LinkEvent::Kind::OpenFailed, 45ms, "/dev/ttyACM1", "Permission denied")},
                 {{Kind::OpenFailed, 1, "/dev/ttyACM1: Permission denied"}}},
        MarkCase{"OtherEventsMakeNoMark",
                 {},
                 {eventAt(LinkEvent::Kind::Closed, 41ms, "/dev/ttyUSB0"),
                  eventAt(LinkEvent::Kind::Switched, 42ms, "/dev/ttyUSB1"),
                  eventAt(LinkEvent::Kind::Opened, 43ms, "/dev/ttyUSB1"),
                  eventAt(LinkEvent::Kind::RecordingStarted, 44ms),
                  eventAt(LinkEvent::Kind::RecordingStopped, 45ms)},
                 {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Poll starts (ms) and Run's switches in time order; the gaps expected.
struct Step
{
    enum What : std::uint8_t
    {
        Poll,
        RunOn,
        RunOff
    } what;
    std::chrono::milliseconds at;
    std::chrono::milliseconds duration = kDuration; // of a poll
};

struct GapCase
{
    const char* name;
    std::vector<Step> steps;
    std::vector<Seen> expected;
};

void PrintTo(const GapCase& gapCase, std::ostream* out)
{
    *out << gapCase.name;
}

class Gaps : public ::testing::TestWithParam<GapCase>
{
};

TEST_P(Gaps, AreMarkedOnlyWhileRunIsOn)
{
    PollHistory history(1min);
    HistoryMarks marks(history);
    for (const Step& step : GetParam().steps) {
        switch (step.what) {
        case Step::Poll:
            history.pollDone(wholePoll(step.at, step.duration));
            break;
        case Step::RunOn:
            history.linkEvent(eventAt(LinkEvent::Kind::RunOn, step.at));
            break;
        case Step::RunOff:
            history.linkEvent(eventAt(LinkEvent::Kind::RunOff, step.at));
            break;
        }
    }
    marks.catchUp();

    EXPECT_EQ(seen(marks), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Fed, Gaps,
    ::testing::Values(
        GapCase{"SteadyPolls",
                {{Step::RunOn, 0ms}, {Step::Poll, 0ms}, {Step::Poll, 50ms}, {Step::Poll, 100ms}},
                {}},
        GapCase{"TwoPeriodsApartIsNoGap",
                {{Step::RunOn, 0ms}, {Step::Poll, 0ms}, {Step::Poll, 100ms}},
                {}},
        GapCase{"MoreThanTwoPeriods",
                {{Step::RunOn, 0ms}, {Step::Poll, 0ms}, {Step::Poll, 101ms}},
                {{Kind::Gap, 1, "no poll for 0.061 s"}}},
        GapCase{"LongSilence",
                {{Step::RunOn, 0ms},
                 {Step::Poll, 0ms},
                 {Step::Poll, 50ms},
                 {Step::Poll, 1340ms},
                 {Step::Poll, 1390ms}},
                {{Kind::Gap, 2, "no poll for 1.250 s"}}},
        GapCase{"SlowPollFollowedAtOnce",
                {{Step::RunOn, 0ms}, {Step::Poll, 0ms, 300ms}, {Step::Poll, 310ms}},
                {}},
        GapCase{"SilenceAfterASlowPoll",
                {{Step::RunOn, 0ms}, {Step::Poll, 0ms, 300ms}, {Step::Poll, 420ms}},
                {{Kind::Gap, 1, "no poll for 0.120 s"}}},
        GapCase{"PollOnceWhileRunIsOff",
                {{Step::Poll, 0ms}, {Step::Poll, 3000ms}, {Step::Poll, 9000ms}},
                {}},
        GapCase{"RunTurnedOffBetween",
                {{Step::RunOn, 0ms}, {Step::Poll, 0ms}, {Step::RunOff, 60ms}, {Step::Poll, 2000ms}},
                {}},
        GapCase{
            "CountedFromRunTurningOn",
            {{Step::Poll, 0ms}, {Step::RunOn, 5000ms}, {Step::Poll, 5010ms}, {Step::Poll, 5060ms}},
            {}},
        GapCase{"SlowFirstPollAfterRunOn",
                {{Step::Poll, 0ms}, {Step::RunOn, 5000ms}, {Step::Poll, 5500ms}},
                {{Kind::Gap, 1, "no poll for 0.500 s"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// A short frame in every poll: one mark each.
PollRecord shortPoll(std::uint64_t n)
{
    PollRecord record = wholePoll(n * PollHistory::kPollPeriod);
    record.frame.resize(10);
    return record;
}

TEST(HistoryMarks, EvictedPollsTakeTheirMarksWithThem)
{
    PollHistory history(1s);
    HistoryMarks marks(history);
    const std::uint64_t fed = history.capacity() + 25;
    // Read while it fills, and once after it overflowed unread.
    for (std::uint64_t n = 0; n < fed; ++n) {
        history.pollDone(shortPoll(n));
        if (n < history.capacity())
            marks.catchUp();
    }
    marks.catchUp();

    ASSERT_EQ(marks.all().size(), history.capacity());
    EXPECT_EQ(marks.all().front().poll, history.firstPoll());
    EXPECT_EQ(marks.all().back().poll, history.endPoll() - 1);
    // The marks read while it filled all went; the polls that went unread
    // made none.
    EXPECT_EQ(marks.forgottenCount(), history.capacity());
}

TEST(HistoryMarks, EventsThatWentWithTheOldestPollsTakeTheirMarks)
{
    PollHistory history(1s);
    HistoryMarks marks(history);
    history.linkEvent(eventAt(LinkEvent::Kind::HungUp, -5ms, "/dev/ttyUSB0"));
    history.pollDone(wholePoll(0ms));
    // Told while poll 1 is still reading: its poll is the one after.
    history.linkEvent(eventAt(LinkEvent::Kind::Reopened, 60ms, "/dev/ttyUSB0"));
    marks.catchUp();
    ASSERT_EQ(marks.all().size(), 2U);

    // The oldest poll goes, the hang-up before it with it; the reopen stays
    // until the poll it came in goes too.
    for (std::uint64_t n = 1; n <= history.capacity(); ++n)
        history.pollDone(wholePoll(n * PollHistory::kPollPeriod));
    marks.catchUp();
    EXPECT_EQ(seen(marks), (std::vector<Seen>{{Kind::Reopened, 2, "/dev/ttyUSB0"}}));
    history.pollDone(wholePoll((history.capacity() + 1) * PollHistory::kPollPeriod));
    marks.catchUp();
    EXPECT_EQ(seen(marks), std::vector<Seen>{});
}

TEST(HistoryMarks, ClearForgetsEveryMarkAndNoGapSpansIt)
{
    PollHistory history(1min);
    HistoryMarks marks(history);
    history.linkEvent(eventAt(LinkEvent::Kind::RunOn, 0ms));
    history.pollDone(shortPoll(0));
    history.linkEvent(eventAt(LinkEvent::Kind::HungUp, 60ms, "/dev/ttyUSB0"));
    marks.catchUp();
    ASSERT_EQ(marks.all().size(), 2U);

    history.clear();
    marks.catchUp();
    EXPECT_EQ(seen(marks), std::vector<Seen>{});
    EXPECT_EQ(marks.forgottenCount(), 2U);

    // Run is still on: a silence after the clear is a gap, one across it is
    // not, as the poll before it is gone.
    const std::uint64_t first = history.endPoll();
    history.pollDone(wholePoll(10'000ms));
    history.pollDone(wholePoll(10'300ms));
    marks.catchUp();
    EXPECT_EQ(seen(marks), (std::vector<Seen>{{Kind::Gap, first + 1, "no poll for 0.260 s"}}));
}

TEST(HistoryMarks, CatchingUpReadsOnlyWhatCameSince)
{
    PollHistory history(1min);
    HistoryMarks marks(history);
    history.linkEvent(eventAt(LinkEvent::Kind::RunOn, 0ms));
    for (std::uint64_t n = 0; n < 100; ++n)
        history.pollDone(shortPoll(n));
    history.linkEvent(eventAt(LinkEvent::Kind::HungUp, 5000ms, "/dev/ttyUSB0"));
    marks.catchUp();
    EXPECT_EQ(marks.itemsRead(), 102U);
    EXPECT_EQ(marks.all().size(), 101U);

    marks.catchUp();
    EXPECT_EQ(marks.itemsRead(), 102U);
    EXPECT_EQ(marks.all().size(), 101U);

    history.linkEvent(eventAt(LinkEvent::Kind::Reopened, 5000ms, "/dev/ttyUSB0"));
    history.pollDone(shortPoll(101));
    history.pollDone(shortPoll(102));
    marks.catchUp();
    EXPECT_EQ(marks.itemsRead(), 105U);
    ASSERT_EQ(marks.all().size(), 104U);
    // The reopen came at the hang-up's instant: both are marked, in order.
    const auto last = marks.all().last(4);
    EXPECT_EQ(last[0].kind, Kind::HungUp);
    EXPECT_EQ(last[1].kind, Kind::Reopened);
}

TEST(HistoryMarks, MarksStayInTimeOrderWhenAPollEndsAfterAnEvent)
{
    PollHistory history(1min);
    HistoryMarks marks(history);
    history.pollDone(shortPoll(0));
    // The hang-up is told while poll 1 is still reading; the poll ends
    // after it, and the two are read in separate catch-ups.
    history.linkEvent(eventAt(LinkEvent::Kind::HungUp, 70ms, "/dev/ttyUSB0"));
    marks.catchUp();
    history.pollDone(shortPoll(1));
    marks.catchUp();

    std::vector<Kind> kinds;
    for (const HistoryMark& mark : marks.all())
        kinds.push_back(mark.kind);
    EXPECT_EQ(kinds, (std::vector<Kind>{Kind::ShortFrame, Kind::ShortFrame, Kind::HungUp}));
}

// Marks at 0, 100 and 200 ms: what each look-up finds.
struct Lookup
{
    const char* name;
    std::function<const HistoryMark*(const HistoryMarks&)> find;
    std::optional<std::chrono::milliseconds> found;
};

class Lookups : public ::testing::TestWithParam<Lookup>
{
};

void PrintTo(const Lookup& lookup, std::ostream* out)
{
    *out << lookup.name;
}

TEST_P(Lookups, FindTheMarkStrictlyBeforeOrAfter)
{
    PollHistory history(1min);
    HistoryMarks marks(history);
    for (const auto start : {0ms, 100ms, 200ms}) {
        PollRecord record = wholePoll(start);
        record.outOfStep = true;
        history.pollDone(record);
    }
    marks.catchUp();

    const HistoryMark* mark = GetParam().find(marks);
    if (!GetParam().found) {
        EXPECT_EQ(mark, nullptr);
        return;
    }
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(mark->at, at(*GetParam().found));
}

INSTANTIATE_TEST_SUITE_P(
    Edges, Lookups,
    ::testing::Values(
        Lookup{"NoneBeforeTheFirst", [](const HistoryMarks& m) { return m.previous(at(0ms)); },
               std::nullopt},
        Lookup{"BeforeIsStrict", [](const HistoryMarks& m) { return m.previous(at(100ms)); }, 0ms},
        Lookup{"JustAfterAMark", [](const HistoryMarks& m) { return m.previous(at(100ms) + 1us); },
               100ms},
        Lookup{"PreviousOfTheEnd", [](const HistoryMarks& m) { return m.previous(at(1h)); }, 200ms},
        Lookup{"NoneAfterTheLast", [](const HistoryMarks& m) { return m.next(at(200ms)); },
               std::nullopt},
        Lookup{"AfterIsStrict", [](const HistoryMarks& m) { return m.next(at(100ms)); }, 200ms},
        Lookup{"NextOfTheStart", [](const HistoryMarks& m) { return m.next(at(-1h)); }, 0ms}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HistoryMarks, WithinTakesTheMarksOfASpanItsEndsIncluded)
{
    PollHistory history(1min);
    HistoryMarks marks(history);
    for (std::uint64_t n = 0; n < 10; ++n)
        history.pollDone(shortPoll(n));
    marks.catchUp();

    const auto span = marks.within(at(100ms), at(250ms));
    ASSERT_EQ(span.size(), 4U);
    EXPECT_EQ(span.front().poll, 2U);
    EXPECT_EQ(span.back().poll, 5U);
    EXPECT_TRUE(marks.within(at(101ms), at(149ms)).empty());
    EXPECT_TRUE(marks.within(at(1h), at(2h)).empty());
}

TEST(HistoryMarks, RunOffSpansAreWhereRunWasOffCutToTheSpanAsked)
{
    PollHistory history(1min);
    HistoryMarks marks(history);
    history.pollDone(wholePoll(0ms));
    history.linkEvent(eventAt(LinkEvent::Kind::RunOn, 100ms));
    for (const auto start : {100ms, 150ms, 200ms})
        history.pollDone(wholePoll(start));
    history.linkEvent(eventAt(LinkEvent::Kind::RunOff, 500ms));
    history.pollDone(wholePoll(900ms));
    marks.catchUp();

    const auto whole = marks.runOffSpans(at(-1h), at(1h));
    EXPECT_EQ(whole, (std::vector<RunOffSpan>{{at(0ms), at(100ms)}, {at(500ms), at(940ms)}}));
    EXPECT_EQ(marks.runOffSpans(at(50ms), at(600ms)),
              (std::vector<RunOffSpan>{{at(50ms), at(100ms)}, {at(500ms), at(600ms)}}));
    EXPECT_EQ(marks.runOffSpans(at(120ms), at(480ms)), std::vector<RunOffSpan>{});
}

} // namespace
