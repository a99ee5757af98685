// SPDX-License-Identifier: MIT
#pragma once

#include "core/DurationQuantiles.h"
#include "serial/IoEnding.h"

#include <chrono>

namespace pexa {

struct IdentRecord;
struct PollRecord;

// How polls fare, so that a device that stops answering, a line that has
// gone, or replies read out of step show at a glance: the one count of them
// that every front end reads, over whatever span it keeps (the window's since
// the open, pexa-capture's over its run).
class LinkHealth
{
public:
    using Milliseconds = std::chrono::duration<double, std::milli>;

    // Where a poll's time went: its bytes' time on the wire at the line's
    // speed, and the time its replies took to start. What is left of the
    // poll's time is the host's own, or replies that never came.
    struct TimeSplit
    {
        Milliseconds wire{0};
        Milliseconds wait{0};
    };

    void reset() { *this = LinkHealth(); }

    // Counts one poll from what it saw, whole or cut short.
    void pollDone(const PollRecord& record);
    // Get's reads count as a poll's register reads do, but make no poll and
    // take no part in the time split.
    void identRead(const IdentRecord& record);

    int polls() const { return m_polls; }
    int wholeFrames() const { return m_wholeFrames; }
    int shortFrames() const { return m_shortFrames; }     // fewer than 256 bytes, or none
    int timedOutReads() const { return m_timedOutReads; } // register reads the time-out ended empty
    int lostReads() const { return m_lostReads; } // reads of either kind a hang-up or failure ended
    int outOfStepPolls() const { return m_outOfStepPolls; }
    // Whether the latest poll finished out of step.
    bool outOfStep() const { return m_outOfStep; }
    Milliseconds lastPollDuration() const { return m_lastPoll; }
    TimeSplit lastPollSplit() const { return m_lastSplit; }
    // Each poll's time on the wire, and waiting, since the open.
    const DurationQuantiles& wireTimes() const { return m_wireTimes; }
    const DurationQuantiles& waitTimes() const { return m_waitTimes; }

private:
    void registerRead(IoEnding ending);
    void readEnded(IoEnding ending);

    int m_polls = 0;
    int m_wholeFrames = 0;
    int m_shortFrames = 0;
    int m_timedOutReads = 0;
    int m_lostReads = 0;
    int m_outOfStepPolls = 0;
    bool m_outOfStep = false;
    Milliseconds m_lastPoll{0};
    TimeSplit m_lastSplit;
    DurationQuantiles m_wireTimes;
    DurationQuantiles m_waitTimes;
};

} // namespace pexa
