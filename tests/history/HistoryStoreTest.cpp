// SPDX-License-Identifier: MIT
// The store alone, fed polls made up here: what it keeps when full, after a
// clear, by time, and the ranges its pyramid gives.

#include "core/PollHistory.h"
#include "core/PollRecord.h"
#include "pexa-sim/ResidentSize.h"
#include "protocol/DeviceProtocol.h"
#include "protocol/PollTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <vector>

using namespace pexa;
using namespace std::chrono_literals;
using protocol::DeviceValue;

namespace {

const auto kStart = std::chrono::steady_clock::time_point(1000s);

std::chrono::steady_clock::time_point startOf(std::uint64_t n)
{
    return kStart + n * PollHistory::kPollPeriod;
}

// Poll n: its frame filled with n's low byte, every value derived from n;
// X3 missing every 7th poll and Z for polls 3000 to 3199.
PollRecord pollNumber(std::uint64_t n)
{
    PollRecord record;
    record.started = startOf(n);
    record.duration = 47ms;
    record.frame.assign(protocol::kFrameSize, static_cast<std::uint8_t>(n));
    record.frameEnding = IoEnding::Complete;
    const auto scramble = [n](std::uint64_t salt) {
        return static_cast<int>(((n + salt) * 2654435761U) >> 7);
    };
    for (std::size_t v = 0; v < record.values.size(); ++v)
        record.values.at(v) = scramble(v) % 256 - 128;
    record.values.at(static_cast<std::size_t>(DeviceValue::Z)) = scramble(99) % 65536;
    if (n % 7 == 0)
        record.values.at(static_cast<std::size_t>(DeviceValue::X3)).reset();
    if (n >= 3000 && n < 3200)
        record.values.at(static_cast<std::size_t>(DeviceValue::Z)).reset();
    return record;
}

void feed(PollHistory& history, std::uint64_t from, std::uint64_t count)
{
    for (std::uint64_t n = from; n < from + count; ++n)
        history.pollDone(pollNumber(n));
}

std::chrono::duration<double> spanOf(std::uint64_t polls)
{
    return polls * std::chrono::duration<double>(PollHistory::kPollPeriod);
}

TEST(HistoryStore, DefaultHoldsAtLeastAnHourAtTwentyPollsASecond)
{
    const PollHistory history;
    EXPECT_GE(history.capacity(), 72'000U);
}

struct Filling
{
    std::uint64_t fed;
    std::uint64_t firstHeld;
};

class HistoryFilling : public ::testing::TestWithParam<Filling>
{
};

// Room for 10 polls: the oldest go first, and the history says it holds
// from the oldest poll kept once one went.
TEST_P(HistoryFilling, OldestPollsGoFirst)
{
    const Filling filling = GetParam();
    const auto made = std::chrono::steady_clock::now();
    PollHistory history(spanOf(10));
    ASSERT_EQ(history.capacity(), 10U);
    feed(history, 0, filling.fed);

    EXPECT_EQ(history.endPoll(), filling.fed);
    EXPECT_EQ(history.firstPoll(), filling.firstHeld);
    for (std::uint64_t n = history.firstPoll(); n < history.endPoll(); ++n) {
        const HeldPoll& held = history.poll(n);
        EXPECT_EQ(held.started(), startOf(n)) << "poll " << n;
        EXPECT_EQ(held.frame().size(), protocol::kFrameSize);
        EXPECT_EQ(held.frame().front(), static_cast<std::uint8_t>(n));
        EXPECT_EQ(held.values(), pollNumber(n).values) << "poll " << n;
    }
    if (filling.firstHeld == 0) {
        EXPECT_GE(history.holdsFrom(), made);
    } else {
        EXPECT_EQ(history.holdsFrom(), startOf(filling.firstHeld));
    }
}

INSTANTIATE_TEST_SUITE_P(Fed, HistoryFilling,
                         ::testing::Values(Filling{0, 0}, Filling{9, 0}, Filling{10, 0},
                                           Filling{11, 1}, Filling{25, 15}, Filling{1000, 990}));

LinkEvent runOnAt(std::chrono::steady_clock::time_point at)
{
    return {.kind = LinkEvent::Kind::RunOn,
            .at = at,
            .wallAt = std::chrono::system_clock::now(),
            .path = {},
            .reason = {}};
}

TEST(HistoryStore, ClearEmptiesItAndItsHistoryBeginsThen)
{
    PollHistory history(spanOf(10));
    feed(history, 0, 25);
    history.linkEvent(runOnAt(startOf(24)));
    const auto cleared = std::chrono::steady_clock::now();
    history.clear();

    EXPECT_EQ(history.firstPoll(), history.endPoll());
    EXPECT_EQ(history.eventCount(), 0U);
    EXPECT_GE(history.holdsFrom(), cleared);
    EXPECT_FALSE(history.range(DeviceValue::X5, 0, 100));

    // The numbers go on: a poll after the clear is not taken for one before.
    feed(history, 25, 3);
    EXPECT_EQ(history.firstPoll(), 25U);
    EXPECT_EQ(history.endPoll(), 28U);
    EXPECT_EQ(history.poll(25).started(), startOf(25));
}

// Room for 10 polls: an event goes with the polls before it.
TEST(HistoryStore, EventsOlderThanTheOldestPollGoWithIt)
{
    PollHistory history(spanOf(10));
    history.linkEvent(runOnAt(startOf(0)));
    feed(history, 0, 5);
    history.linkEvent(runOnAt(startOf(5)));
    feed(history, 5, 5);
    ASSERT_EQ(history.eventCount(), 2U) << "polls 0 to 9 held";
    feed(history, 10, 1);
    ASSERT_EQ(history.eventCount(), 1U);
    EXPECT_EQ(history.event(0).at, startOf(5));
}

TEST(HistoryStore, APollCutShortIsNotKept)
{
    PollHistory history(spanOf(10));
    PollRecord cut = pollNumber(0);
    cut.cutShort = true;
    history.pollDone(cut);
    EXPECT_EQ(history.endPoll(), 0U);
}

struct TimeCase
{
    const char* name;
    std::chrono::steady_clock::time_point at;
    std::uint64_t first; // the first poll from then
};

// Polls 100 to 149 held.
TEST(HistoryStore, FirstPollFromATimeFindsItsPoll)
{
    PollHistory history(spanOf(50));
    feed(history, 0, 150);
    ASSERT_EQ(history.firstPoll(), 100U);
    const auto cases = std::to_array<TimeCase>({
        {"long before", kStart, 100},
        {"the oldest's start", startOf(100), 100},
        {"just after a start", startOf(120) + 1us, 121},
        {"a start", startOf(130), 130},
        {"the newest's start", startOf(149), 149},
        {"after the newest", startOf(149) + 1us, 150},
    });
    for (const TimeCase& c : cases)
        EXPECT_EQ(history.firstPollFrom(c.at), c.first) << c.name;
}

struct Span
{
    const char* name;
    std::uint64_t first; // from the oldest held
    std::uint64_t length;
};

std::optional<ValueRange> scanned(const PollHistory& history, DeviceValue value,
                                  std::uint64_t first, std::uint64_t end)
{
    std::optional<ValueRange> found;
    for (std::uint64_t n = first; n < end; ++n) {
        if (const std::optional<int> v = history.poll(n).value(value)) {
            found = found ? ValueRange{std::min(found->min, *v), std::max(found->max, *v)}
                          : ValueRange{*v, *v};
        }
    }
    return found;
}

// Spans of a history whose ring has wrapped, from its oldest poll held.
std::array<Span, 10> spansOf(std::uint64_t oldest, std::uint64_t held)
{
    return std::to_array<Span>({
        {"one poll", 17, 1},
        {"a few", 3, 5},
        {"one block of 8", 8 - oldest % 8, 8},
        {"ragged across blocks of 8", 5, 30},
        {"ragged across blocks of 64", 37, 700},
        {"ragged across blocks of 512", 101, 3000},
        {"from the oldest", 0, 2000},
        {"to the newest", held - 2500, 2500},
        {"all held", 0, held},
        {"where the ring wraps", 5120 - oldest % 5120 - 300, 600},
    });
}

// 5,000 polls' room, 12,000 fed: the ring has wrapped twice, and its
// blocks with it.
TEST(HistoryStore, RangeOverASpanIsWhatAScanOfItsPollsFinds)
{
    PollHistory history(spanOf(5000));
    feed(history, 0, 12'000);
    const std::uint64_t oldest = history.firstPoll();
    for (const Span& span : spansOf(oldest, history.endPoll() - oldest)) {
        const std::uint64_t first = oldest + span.first;
        const std::uint64_t end = first + span.length;
        ASSERT_LE(end, history.endPoll()) << span.name;
        for (std::size_t v = 0; v < protocol::kDeviceValueCount; ++v) {
            const auto value = static_cast<DeviceValue>(v);
            EXPECT_EQ(history.range(value, first, end), scanned(history, value, first, end))
                << span.name << ", value " << v;
        }
    }
}

// The mean over the polls that gave the value, as a scan adds them up; Z
// is missing from 3000 to 3199, X3 every 7th poll.
TEST(HistoryStore, StatsOverASpanAreWhatAScanOfItsPollsFinds)
{
    PollHistory history(spanOf(5000));
    feed(history, 0, 12'000);
    const std::uint64_t oldest = history.firstPoll();
    for (const Span& span : spansOf(oldest, history.endPoll() - oldest)) {
        const std::uint64_t first = oldest + span.first;
        const std::uint64_t end = first + span.length;
        for (std::size_t v = 0; v < protocol::kDeviceValueCount; ++v) {
            const auto value = static_cast<DeviceValue>(v);
            double sum = 0;
            int count = 0;
            for (std::uint64_t n = first; n < end; ++n) {
                if (const std::optional<int> given = history.poll(n).value(value)) {
                    sum += *given;
                    ++count;
                }
            }
            const std::optional<ValueStats> stats = history.stats(value, first, end);
            const std::optional<ValueRange> range = scanned(history, value, first, end);
            ASSERT_EQ(stats.has_value(), range.has_value()) << span.name << ", value " << v;
            if (!stats)
                continue;
            EXPECT_EQ(stats->min, range->min) << span.name << ", value " << v;
            EXPECT_EQ(stats->max, range->max) << span.name << ", value " << v;
            EXPECT_NEAR(stats->mean, sum / count, 1e-9) << span.name << ", value " << v;
        }
    }
}

TEST(HistoryStore, RangeOfAValueThatNeverCameIsNothing)
{
    PollHistory history(spanOf(5000));
    feed(history, 0, 4000);
    // Z is missing from 3000 to 3199.
    EXPECT_FALSE(history.range(DeviceValue::Z, 3000, 3200));
    EXPECT_TRUE(history.range(DeviceValue::Z, 2999, 3200));
    EXPECT_FALSE(history.range(DeviceValue::X5, 4000, 5000)) << "none held there";
}

} // namespace

// A day's room is promised, not taken: a history takes memory as polls come,
// so pexa --history-hours 24 does not hold a day's worth from its start.
TEST(HistoryMemory, RoomForADayIsTakenOnlyAsPollsCome)
{
    constexpr std::size_t kBound = std::size_t{64} * 1024 * 1024;
    const std::size_t before = sim::residentBytes();
    PollHistory history(24h);
    feed(history, 0, 1000);
    const std::size_t grown = sim::residentBytes() - before;
    std::printf("resident memory grew by %zu bytes for a day's room and 1000 polls\n", grown);
    EXPECT_LT(grown, kBound);
}

namespace {

// Every sample differs from its neighbours and from poll to poll; every
// 11th frame is short.
PollRecord framedPoll(std::uint64_t n)
{
    PollRecord record = pollNumber(n);
    record.frame.assign(n % 11 == 0 ? 100 : protocol::kFrameSize, 0);
    for (std::size_t i = 0; i < record.frame.size(); ++i)
        record.frame[i] = static_cast<std::uint8_t>((n * 7) + (i * 13) + (n >> 5) + (i * i >> 3));
    return record;
}

struct SliceCase
{
    const char* name;
    frame::Slice slice;
};

// Room for 40,960 polls, 100,000 fed: blocks of 4096 polls are whole inside
// the longer spans.
TEST(HistoryStore, SliceStatsOverASpanAreWhatAScanOfItsFramesFinds)
{
    PollHistory history(spanOf(40'000));
    for (std::uint64_t n = 0; n < 100'000; ++n)
        history.pollDone(framedPoll(n));
    const std::uint64_t oldest = history.firstPoll();
    const std::uint64_t held = history.endPoll() - oldest;
    const auto slices = std::to_array<SliceCase>({
        {"row 8", {.kind = frame::Slice::Kind::Row, .index = 8}},
        {"column 3", {.kind = frame::Slice::Kind::Column, .index = 3}},
        {"the rows' mean", {.kind = frame::Slice::Kind::RowsMean, .index = 0}},
        {"the columns' mean", {.kind = frame::Slice::Kind::ColumnsMean, .index = 0}},
    });
    const auto spans = std::to_array<Span>({
        {"one short frame", (11 - oldest % 11) % 11, 1},
        {"a few", 3, 5},
        {"ragged across blocks of 4096", 1000, 30'000},
        {"all held", 0, held},
    });
    for (const SliceCase& c : slices) {
        for (const Span& span : spans) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << span.name);
            const std::uint64_t first = oldest + span.first;
            const std::uint64_t end = first + span.length;
            frame::SliceSamples low{};
            low.fill(255);
            frame::SliceSamples high{};
            std::array<double, frame::kSide> sum{};
            int frames = 0;
            for (std::uint64_t n = first; n < end; ++n) {
                const auto shown = history.poll(n).frame();
                if (shown.size() != protocol::kFrameSize)
                    continue;
                const auto line = frame::samplesOf(
                    c.slice,
                    std::span<const std::uint8_t, frame::kSize>(shown.data(), frame::kSize));
                for (std::size_t k = 0; k < frame::kSide; ++k) {
                    low.at(k) = std::min(low.at(k), line.at(k));
                    high.at(k) = std::max(high.at(k), line.at(k));
                    sum.at(k) += line.at(k);
                }
                ++frames;
            }
            const std::optional<SliceStats> stats = history.sliceStats(c.slice, first, end);
            ASSERT_EQ(stats.has_value(), frames > 0);
            if (!stats)
                continue;
            EXPECT_EQ(stats->min, low);
            EXPECT_EQ(stats->max, high);
            for (std::size_t k = 0; k < frame::kSide; ++k)
                EXPECT_NEAR(stats->mean.at(k), sum.at(k) / frames, 1e-9) << "sample " << k;
        }
    }
}

} // namespace
