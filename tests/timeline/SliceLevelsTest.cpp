// SPDX-License-Identifier: MIT
// The kymograph's reduced copies against the frames themselves: the mean
// line of a span, whole blocks or ragged, after the oldest polls went and
// after a clear, is what averaging the span's whole frames gives.

#include "timeline/SliceLevels.h"
#include "core/PollHistory.h"
#include "core/PollRecord.h"
#include "protocol/DeviceProtocol.h"
#include "protocol/FrameSlice.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

using namespace pexa;
using namespace std::chrono_literals;

namespace {

// Poll n: every 5th poll's frame comes short; sample s of the others is
// (n * 7 + s * 3) mod 200.
PollRecord pollNumber(std::uint64_t n)
{
    PollRecord record;
    record.started = std::chrono::steady_clock::time_point(1000s + n * PollHistory::kPollPeriod);
    record.duration = 47ms;
    const bool whole = n % 5 != 3;
    record.frame.resize(whole ? protocol::kFrameSize : 100);
    for (std::size_t s = 0; s < record.frame.size(); ++s)
        record.frame.at(s) = static_cast<std::uint8_t>((n * 7 + s * 3) % 200);
    record.frameEnding = whole ? IoEnding::Complete : IoEnding::TimedOut;
    return record;
}

// The mean as a person would take it: every whole frame of the span, each
// sample rounded to the nearest.
std::optional<frame::SliceSamples> meanByHand(const HistorySource& source, frame::Slice slice,
                                              std::uint64_t first, std::uint64_t end)
{
    std::array<std::uint64_t, frame::kSide> sums{};
    std::uint64_t frames = 0;
    for (std::uint64_t n = first; n < end; ++n) {
        const auto frame = source.poll(n).frame();
        if (frame.size() != frame::kSize)
            continue;
        const auto line = frame::samplesOf(slice, frame.first<frame::kSize>());
        for (std::size_t k = 0; k < sums.size(); ++k)
            sums.at(k) += line.at(k);
        ++frames;
    }
    if (frames == 0)
        return std::nullopt;
    frame::SliceSamples mean{};
    for (std::size_t k = 0; k < mean.size(); ++k)
        mean.at(k) = static_cast<std::uint8_t>((sums.at(k) + frames / 2) / frames);
    return mean;
}

struct Span
{
    std::uint64_t first; // from the history's first poll
    std::uint64_t length;
};

const std::vector<Span> kSpans = {
    {0, 1},    {3, 1},      {0, 8},       {8, 64},    {5, 77},    {61, 515},
    {1, 4095}, {100, 9000}, {4096, 4096}, {7, 20000}, {0, 29000},
};

const std::vector<frame::Slice> kSlices = {
    {},
    {.kind = frame::Slice::Kind::Column, .index = 3},
    {.kind = frame::Slice::Kind::RowsMean, .index = 0},
    {.kind = frame::Slice::Kind::ColumnsMean, .index = 0},
};

void expectMeansByHand(const PollHistory& history, SliceLevels& levels, const char* when)
{
    for (const frame::Slice& slice : kSlices) {
        levels.catchUp(history, slice);
        for (const Span& span : kSpans) {
            const std::uint64_t first = history.firstPoll() + span.first;
            const std::uint64_t end = std::min(first + span.length, history.endPoll());
            EXPECT_EQ(levels.meanOf(history, first, end), meanByHand(history, slice, first, end))
                << when << ": slice " << static_cast<int>(slice.kind) << " " << slice.index
                << ", polls " << span.first << " + " << span.length;
        }
    }
}

TEST(SliceLevels, AMeanOverAnySpanIsTheMeanOfItsWholeFrames)
{
    // Room for half an hour, 36,864 polls: the first 40,000 overrun it.
    PollHistory history(30min);
    SliceLevels levels;
    for (std::uint64_t n = 0; n < 30'000; ++n)
        history.pollDone(pollNumber(n));
    expectMeansByHand(history, levels, "the first polls");

    for (std::uint64_t n = 30'000; n < 70'000; ++n) {
        history.pollDone(pollNumber(n));
        if (n % 9973 == 0)
            levels.catchUp(history, {});
    }
    ASSERT_GT(history.firstPoll(), 0U);
    expectMeansByHand(history, levels, "once the oldest went");

    history.clear();
    for (std::uint64_t n = 70'000; n < 100'000; ++n)
        history.pollDone(pollNumber(n));
    expectMeansByHand(history, levels, "after a clear");
}

} // namespace
