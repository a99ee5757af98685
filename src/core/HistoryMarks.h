// SPDX-License-Identifier: MIT
#pragma once

#include "core/HistorySource.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace pexa {

// Something on the timeline a person should be able to find again: a fault
// of a poll, a change of the link, or a silence while Run was on.
struct HistoryMark
{
    enum class Kind : std::uint8_t
    {
        ShortFrame,   // the frame request gave fewer than 256 bytes
        TimedOutRead, // one mark a poll, however many of its register reads timed out
        LostRead,     // one mark a poll: reads lost to a hang-up or a failure of the line
        OutOfStep,
        HungUp,
        Reopened,
        OpenFailed,
        // Poll starts more than two periods apart while Run was on, with
        // more than a period between the one's end and the other's start.
        Gap,
    };

    Kind kind = Kind::ShortFrame;
    // The poll it belongs to; for a link event or a gap, the first poll
    // after it (the source's endPoll() when none had come yet).
    std::uint64_t poll = 0;
    // A poll's start; a link event's time; for a gap, when the poll before
    // it ended.
    std::chrono::steady_clock::time_point at;
    std::chrono::system_clock::time_point wallAt;
    // What a person needs, as it came: the bytes that came, which reads, the
    // path and the reason. Not yet made printable.
    std::string detail;
};

// A span in which Run was off; to is the last poll's end or the last
// event while Run is still off.
struct RunOffSpan
{
    std::chrono::steady_clock::time_point from, to;
    bool operator==(const RunOffSpan&) const = default;
};

// The marks of a history, kept in step with it by catchUp(): the polls and
// events added since the last call are read once each, so a refresh costs
// what came since, never the whole history. Main thread, as its source.
class HistoryMarks
{
public:
    explicit HistoryMarks(const HistorySource& source);

    // Takes what the source added since the last call, and forgets the marks
    // of polls and events it no longer holds (evicted, cleared).
    void catchUp();

    // In time order.
    std::span<const HistoryMark> all() const;
    // Those with from <= at <= to.
    std::span<const HistoryMark> within(std::chrono::steady_clock::time_point from,
                                        std::chrono::steady_clock::time_point to) const;
    // The last mark strictly before, or the first strictly after; nullptr
    // when there is none.
    const HistoryMark* previous(std::chrono::steady_clock::time_point before) const;
    const HistoryMark* next(std::chrono::steady_clock::time_point after) const;
    // The spans of Run off that overlap from..to, cut to it and to what the
    // history holds.
    std::vector<RunOffSpan> runOffSpans(std::chrono::steady_clock::time_point from,
                                        std::chrono::steady_clock::time_point to) const;

    // How many polls and events catchUp() has taken in all: the measure of
    // its cost, which is these and a few look-ups.
    std::uint64_t itemsRead() const { return m_itemsRead; }
    // How many marks have been forgotten in all, from the oldest: a list
    // of them drops that many more rows from its top since it last looked.
    std::uint64_t forgottenCount() const { return m_forgotten; }

private:
    struct RunSwitch
    {
        std::chrono::steady_clock::time_point at;
        bool on = false;
    };

    void forgetGone();
    void takeEvents(std::vector<HistoryMark>& taken);
    void takePolls(std::vector<HistoryMark>& taken);
    void markPoll(std::uint64_t number, std::vector<HistoryMark>& taken) const;
    void markGap(std::uint64_t number, std::vector<HistoryMark>& taken) const;
    void addInOrder(std::vector<HistoryMark>& taken);
    void placeEvents(std::uint64_t oldEnd);
    bool runOnAt(std::chrono::steady_clock::time_point at,
                 std::chrono::steady_clock::time_point* since) const;

    const HistorySource& m_source;
    // The marks are m_marks from m_firstMark on: forgetting the oldest moves
    // m_firstMark, and the vector sheds them once they are half of it.
    std::vector<HistoryMark> m_marks;
    std::size_t m_firstMark = 0;
    // Of them, those of link events and the others.
    std::size_t m_eventMarks = 0;
    std::size_t m_pollMarks = 0;
    // Run's switches in time order, and Run's state before the first.
    std::vector<RunSwitch> m_runSwitches;
    bool m_runOnBefore = false;
    // The next poll to read, and where the events read end: the time of
    // the last one and how many read had that time.
    std::uint64_t m_nextPoll = 0;
    std::chrono::steady_clock::time_point m_lastEventAt;
    std::size_t m_eventsAtLast = 0;
    bool m_anyEventRead = false;
    // What the history held at the last call, earliest and latest.
    std::chrono::steady_clock::time_point m_heldFrom;
    std::chrono::steady_clock::time_point m_heldTo;
    bool m_holdsAny = false;
    std::uint64_t m_itemsRead = 0;
    std::uint64_t m_forgotten = 0;
};

} // namespace pexa
