// SPDX-License-Identifier: MIT
#pragma once

#include "core/HeldPoll.h"
#include "core/LinkEvent.h"
#include "protocol/FrameSlice.h"
#include "protocol/PollTable.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace pexa {

// The least and the greatest of a value over a span of polls; nothing when
// no poll of the span gave the value.
struct ValueRange
{
    int min = 0;
    int max = 0;
    bool operator==(const ValueRange&) const = default;
};

// A value's range over a span of polls and its mean over the polls that
// gave it.
struct ValueStats
{
    int min = 0;
    int max = 0;
    double mean = 0;
};

// Each sample of a frame::Slice over the whole frames of a span of polls:
// its least, its greatest and its mean.
struct SliceStats
{
    frame::SliceSamples min{};
    frame::SliceSamples max{};
    std::array<double, frame::kSide> mean{};
};

// Polls on a time axis, read by the timeline and by export: the store of
// the process's own polls, or a wire log opened later. Polls are numbered
// without gaps from firstPoll() to endPoll() (one past the last), their
// starts never going back; the numbers go on across evictions and clears.
class HistorySource
{
public:
    virtual ~HistorySource() = default;

    virtual std::uint64_t firstPoll() const = 0;
    virtual std::uint64_t endPoll() const = 0;
    // A number from firstPoll() to endPoll() - 1.
    virtual const HeldPoll& poll(std::uint64_t number) const = 0;
    // The first poll that started at or after at; endPoll() when none did.
    virtual std::uint64_t firstPollFrom(std::chrono::steady_clock::time_point at) const = 0;
    // Over the polls from first to end (clamped to those held), in a few
    // reads whatever the span's length.
    virtual std::optional<ValueRange> range(protocol::DeviceValue value, std::uint64_t first,
                                            std::uint64_t end) const = 0;
    // The same with the mean, in a few reads more.
    virtual std::optional<ValueStats> stats(protocol::DeviceValue value, std::uint64_t first,
                                            std::uint64_t end) const = 0;
    // Whether a poll from first to end (clamped as range's) read a whole
    // frame, in a few reads whatever the span's length.
    virtual bool holdsWholeFrame(std::uint64_t first, std::uint64_t end) const = 0;
    // The slice's samples over the whole frames from first to end (clamped
    // as range's); nothing when none was whole. In a few thousand frames'
    // reads whatever the span's length.
    virtual std::optional<SliceStats> sliceStats(frame::Slice slice, std::uint64_t first,
                                                 std::uint64_t end) const = 0;
    // Since when the history is whole: the start, the last clear, or the
    // start of the oldest poll held once older ones went.
    virtual std::chrono::steady_clock::time_point holdsFrom() const = 0;
    // In the order they came.
    virtual std::size_t eventCount() const = 0;
    virtual const LinkEvent& event(std::size_t index) const = 0;

protected:
    HistorySource() = default;
    HistorySource(const HistorySource&) = default;
    HistorySource& operator=(const HistorySource&) = default;
};

} // namespace pexa
