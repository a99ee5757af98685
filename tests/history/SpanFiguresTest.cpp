// SPDX-License-Identifier: MIT
// The figures between the cursors A and B over a known ramp: X5 and the
// frame's samples climb by one a poll, so every figure can be worked out.

#include "core/SpanFigures.h"
#include "core/PollHistory.h"
#include "core/PollRecord.h"
#include "protocol/DeviceProtocol.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>

using namespace pexa;
using namespace std::chrono_literals;
using protocol::DeviceValue;

namespace {

constexpr std::uint64_t kFailedX5 = 30;
constexpr std::uint64_t kShortFrame = 31;

// Poll n: X5 and every sample n, but for poll 30's X5 (no reply) and poll
// 31's frame (short).
PollRecord rampPoll(std::uint64_t n)
{
    PollRecord record;
    record.started = std::chrono::steady_clock::time_point(1000s) + n * PollHistory::kPollPeriod;
    record.frame.assign(n == kShortFrame ? 10 : protocol::kFrameSize, static_cast<std::uint8_t>(n));
    if (n != kFailedX5)
        record.values.at(static_cast<std::size_t>(DeviceValue::X5)) = static_cast<int>(n);
    return record;
}

struct SpanCase
{
    const char* name;
    std::uint64_t a;
    std::uint64_t b;
    std::chrono::microseconds elapsed;
    int x5AtA;
    int x5AtB;
    int x5Min;
    int x5Max;
    double x5Mean; // over the polls that gave it
    int sampleAtB;
    int sampleMin;
    double sampleMean; // over the whole frames
};

TEST(SpanFigures, ARampGivesItsEndsDifferenceAndRangeBetweenTheCursors)
{
    PollHistory history(std::chrono::hours(1));
    for (std::uint64_t n = 0; n < 200; ++n)
        history.pollDone(rampPoll(n));
    // Sums of the ramp from 10 to 50 and from 0 to 199, less poll 30's X5
    // or poll 31's frame where the span holds them.
    constexpr double kTenToFifty = 1230;
    constexpr double kAll = 19'900;
    const auto cases = std::to_array<SpanCase>({
        {"A before B", 10, 50, 2s, 10, 50, 10, 50, (kTenToFifty - 30) / 40, 50, 10,
         (kTenToFifty - 31) / 40},
        {"A after B", 50, 10, -2s, 50, 10, 10, 50, (kTenToFifty - 30) / 40, 10, 10,
         (kTenToFifty - 31) / 40},
        {"one poll", 7, 7, 0s, 7, 7, 7, 7, 7, 7, 7, 7},
        {"A at a failed read", kFailedX5, 40, 500ms, 29, 40, 31, 40, 35.5, 40, 30, 35.4},
        {"B at a short frame", 20, kShortFrame, 550ms, 20, 31, 20, 31, (306.0 - 30) / 11, 30, 20,
         25},
        {"all held", 0, 199, 9950ms, 0, 199, 0, 199, (kAll - 30) / 199, 199, 0, (kAll - 31) / 199},
    });
    const frame::Slice row{};
    for (const SpanCase& c : cases) {
        SCOPED_TRACE(c.name);
        const SpanFigures figures = spanFigures(history, c.a, c.b, row);
        EXPECT_EQ(figures.elapsed, c.elapsed);
        const ValueAcross& x5 = figures.values.at(static_cast<std::size_t>(DeviceValue::X5));
        EXPECT_EQ(x5.atA, c.x5AtA);
        EXPECT_EQ(x5.atB, c.x5AtB);
        EXPECT_EQ(x5.difference(), c.x5AtB - c.x5AtA);
        ASSERT_TRUE(x5.between);
        EXPECT_EQ(x5.between->min, c.x5Min);
        EXPECT_EQ(x5.between->max, c.x5Max);
        EXPECT_NEAR(x5.between->mean, c.x5Mean, 1e-9);
        ASSERT_TRUE(figures.sliceAtA && figures.sliceAtB && figures.sliceBetween);
        EXPECT_EQ(figures.sliceAtB->front(), c.sampleAtB);
        EXPECT_EQ(figures.sliceBetween->min.front(), c.sampleMin);
        EXPECT_NEAR(figures.sliceBetween->mean.back(), c.sampleMean, 1e-9);
        EXPECT_FALSE(figures.values.at(static_cast<std::size_t>(DeviceValue::Z)).between)
            << "no poll gave Z";
    }
}

} // namespace
