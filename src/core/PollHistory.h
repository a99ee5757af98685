// SPDX-License-Identifier: MIT
#pragma once

#include "core/FramePyramid.h"
#include "core/HistorySource.h"
#include "core/LinkEvent.h"
#include "core/LinkEventLog.h"
#include "core/MinMaxPyramid.h"
#include "core/PollRecord.h"
#include "core/PollRing.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace pexa {

// The history of the process's polls: every whole poll (one a quit cut
// short is not) and the link's events, across switches of device and
// reopens, in memory bounded from the start, the oldest polls going first
// once it is full. Nothing of it reaches a disk. Main thread only.
class PollHistory final : public HistorySource, public PollListener, public LinkEventListener
{
public:
    // 20 polls a second.
    static constexpr std::chrono::milliseconds kPollPeriod{50};
    static constexpr std::chrono::hours kDefaultSpan{1};

    // Room for at least span at 20 polls a second, taken at once.
    explicit PollHistory(std::chrono::duration<double> span = kDefaultSpan);

    void pollDone(const PollRecord& record) override;
    void linkEvent(LinkEvent event) override;
    // Empties it: its history begins now.
    void clear();

    // How many polls it holds at most, and the memory it took for them.
    std::size_t capacity() const { return m_polls.capacity(); }
    std::size_t bytes() const;

    std::uint64_t firstPoll() const override { return m_polls.first(); }
    std::uint64_t endPoll() const override { return m_polls.end(); }
    const HeldPoll& poll(std::uint64_t number) const override { return m_polls.at(number); }
    std::uint64_t firstPollFrom(std::chrono::steady_clock::time_point at) const override
    {
        return m_polls.firstFrom(at);
    }
    std::optional<ValueRange> range(protocol::DeviceValue value, std::uint64_t first,
                                    std::uint64_t end) const override;
    std::optional<ValueStats> stats(protocol::DeviceValue value, std::uint64_t first,
                                    std::uint64_t end) const override;
    bool holdsWholeFrame(std::uint64_t first, std::uint64_t end) const override;
    std::optional<SliceStats> sliceStats(frame::Slice slice, std::uint64_t first,
                                         std::uint64_t end) const override;
    std::chrono::steady_clock::time_point holdsFrom() const override { return m_holdsFrom; }
    std::size_t eventCount() const override { return m_events.size(); }
    const LinkEvent& event(std::size_t index) const override { return m_events.at(index); }

private:
    // The polls from first to end that it holds; empty when none.
    std::pair<std::uint64_t, std::uint64_t> held(std::uint64_t first, std::uint64_t end) const;
    auto valueOf(protocol::DeviceValue value) const
    {
        return [this, value](std::uint64_t number) { return m_polls.at(number).value(value); };
    }

    PollRing m_polls;
    std::array<MinMaxPyramid, protocol::kDeviceValueCount> m_ranges;
    // Where whole frames came: a value, 0, in each poll that read one.
    MinMaxPyramid m_wholeFrames;
    FramePyramid m_frames;
    LinkEventLog m_events;
    std::chrono::steady_clock::time_point m_holdsFrom;
};

} // namespace pexa
