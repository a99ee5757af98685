// SPDX-License-Identifier: MIT
#pragma once

#include "serial/IoEnding.h"

#include <chrono>
#include <cstddef>

namespace pexa {

// How the polls on the held device fare since it was opened, so that a
// device that stops answering, a line that has gone, or replies read out of
// step show at a glance. Fed by the poll; main thread only.
class LinkHealth
{
public:
    using Milliseconds = std::chrono::duration<double, std::milli>;

    void reset() { *this = LinkHealth(); }

    void pollStarted();
    // A frame request that gave this many bytes (0 when nothing came).
    void frameRead(std::size_t bytes, IoEnding ending);
    void registerRead(IoEnding ending);
    // outOfStep: input was waiting before one of the poll's requests went
    // out, or after its last reply.
    void pollFinished(bool outOfStep);

    int polls() const { return m_polls; }
    int wholeFrames() const { return m_wholeFrames; }
    int shortFrames() const { return m_shortFrames; }     // fewer than 256 bytes, or none
    int timedOutReads() const { return m_timedOutReads; } // register reads the time-out ended empty
    int lostReads() const { return m_lostReads; } // reads of either kind a hang-up or failure ended
    int outOfStepPolls() const { return m_outOfStepPolls; }
    // Whether the latest poll finished out of step.
    bool outOfStep() const { return m_outOfStep; }
    Milliseconds lastPollDuration() const { return m_lastPoll; }

private:
    void readEnded(IoEnding ending);

    int m_polls = 0;
    int m_wholeFrames = 0;
    int m_shortFrames = 0;
    int m_timedOutReads = 0;
    int m_lostReads = 0;
    int m_outOfStepPolls = 0;
    bool m_outOfStep = false;
    Milliseconds m_lastPoll{0};
    std::chrono::steady_clock::time_point m_pollStart;
};

} // namespace pexa
