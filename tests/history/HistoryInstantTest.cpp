// SPDX-License-Identifier: MIT
// What the window shows at a poll of the history: the frame and values of
// that instant, found through the store's spans, across short frames,
// failed reads and eviction.

#include "core/HistoryInstant.h"
#include "core/PollHistory.h"
#include "core/PollRecord.h"
#include "protocol/DeviceProtocol.h"
#include "protocol/PollTable.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <ostream>

using namespace pexa;
using namespace std::chrono_literals;
using protocol::DeviceValue;

namespace {

constexpr std::size_t kShortFrame = 100;

bool within(std::uint64_t n, std::uint64_t first, std::uint64_t end)
{
    return n >= first && n < end;
}

// Poll n's frame is filled with n's low byte; X3 is n and Z is 1000 + n.
// Frames are short before poll 3, at poll 6 and from 40 to 139; X3 is
// missing at poll 8 and from 200 to 3199, Z before poll 4.
PollRecord pollNumber(std::uint64_t n)
{
    PollRecord record;
    record.started = std::chrono::steady_clock::time_point(1000s) + n * PollHistory::kPollPeriod;
    record.duration = 47ms;
    const bool shortFrame = n < 3 || n == 6 || within(n, 40, 140);
    record.frame.assign(shortFrame ? kShortFrame : protocol::kFrameSize,
                        static_cast<std::uint8_t>(n));
    record.frameEnding = shortFrame ? IoEnding::TimedOut : IoEnding::Complete;
    if (n != 8 && !within(n, 200, 3200))
        record.values.at(static_cast<std::size_t>(DeviceValue::X3)) = static_cast<int>(n);
    if (n >= 4)
        record.values.at(static_cast<std::size_t>(DeviceValue::Z)) = 1000 + static_cast<int>(n);
    return record;
}

struct InstantCase
{
    const char* name;
    double roomPolls; // the history's room
    std::uint64_t fed;
    std::uint64_t at;
    std::optional<std::uint64_t> framePoll;
    bool frameFailed;
    std::optional<int> x3;
    bool x3Failed;
    std::optional<int> z;
};

void PrintTo(const InstantCase& c, std::ostream* out)
{
    *out << c.name;
}

class HistoryInstantAt : public ::testing::TestWithParam<InstantCase>
{
};

TEST_P(HistoryInstantAt, ShowsTheLastWholeFrameAndEachValueThen)
{
    const InstantCase c = GetParam();
    PollHistory history(c.roomPolls * std::chrono::duration<double>(PollHistory::kPollPeriod));
    for (std::uint64_t n = 0; n < c.fed; ++n)
        history.pollDone(pollNumber(n));
    ASSERT_GE(c.at, history.firstPoll());

    const HistoryInstant instant = instantAt(history, c.at);
    EXPECT_EQ(instant.poll, c.at);
    EXPECT_EQ(instant.framePoll, c.framePoll);
    EXPECT_EQ(instant.frameFailed, c.frameFailed);
    EXPECT_EQ(instant.values.at(static_cast<std::size_t>(DeviceValue::X3)), c.x3);
    EXPECT_EQ(instant.valueFailed.at(static_cast<std::size_t>(DeviceValue::X3)), c.x3Failed);
    EXPECT_EQ(instant.values.at(static_cast<std::size_t>(DeviceValue::Z)), c.z);
    EXPECT_EQ(instant.valueFailed.at(static_cast<std::size_t>(DeviceValue::Z)), !c.z || c.at < 4);
    // No poll gave X5 or the bits: nothing to show, and each read failed.
    EXPECT_EQ(instant.values.at(static_cast<std::size_t>(DeviceValue::X5)), std::nullopt);
    EXPECT_TRUE(instant.valueFailed.at(static_cast<std::size_t>(DeviceValue::Bit7)));
}

INSTANTIATE_TEST_SUITE_P(
    Instants, HistoryInstantAt,
    ::testing::Values(
        InstantCase{"the very first poll", 5000, 10, 0, std::nullopt, true, 0, false, std::nullopt},
        InstantCase{"before the first whole frame", 5000, 10, 2, std::nullopt, true, 2, false,
                    std::nullopt},
        InstantCase{"the first whole frame", 5000, 10, 3, 3, false, 3, false, std::nullopt},
        InstantCase{"Z's first", 5000, 10, 4, 4, false, 4, false, 1004},
        InstantCase{"after a short frame", 5000, 10, 6, 5, true, 6, false, 1006},
        InstantCase{"a failed read", 5000, 10, 8, 8, false, 7, true, 1008},
        InstantCase{"the newest", 5000, 10, 9, 9, false, 9, false, 1009},
        InstantCase{"100 short frames in", 5000, 400, 139, 39, true, 139, false, 1139},
        InstantCase{"3000 reads of X3 failed", 5000, 4000, 3199, 3199, false, 199, true, 4199},
        InstantCase{"the frame before it evicted", 10, 60, 55, std::nullopt, true, 55, false, 1055},
        InstantCase{"the value before it evicted", 10, 215, 210, 210, false, std::nullopt, true,
                    1210},
        InstantCase{"the ring wrapped twice", 5000, 12'000, 11000, 11000, false, 11000, false,
                    12000}));

struct HoldingCase
{
    const char* name;
    std::uint64_t first;
    std::uint64_t at;
    std::uint64_t holder; // the one poll that holds
    std::optional<std::uint64_t> found;
};

TEST(HistoryInstant, LastHoldingFindsTheOnePollThatHolds)
{
    const auto cases = std::to_array<HoldingCase>({
        {"at itself", 0, 40, 40, 40},
        {"just before", 0, 40, 39, 39},
        {"the first", 0, 40, 0, 0},
        {"far back", 7, 1'000'000, 8, 8},
        {"before the first", 10, 40, 9, std::nullopt},
        {"after at", 0, 40, 41, std::nullopt},
    });
    for (const HoldingCase& c : cases) {
        int reads = 0;
        const auto found = lastHolding(c.first, c.at, [&](std::uint64_t from, std::uint64_t end) {
            ++reads;
            return c.holder >= from && c.holder < end;
        });
        EXPECT_EQ(found, c.found) << c.name;
        EXPECT_LE(reads, 60) << c.name;
    }
}

} // namespace
