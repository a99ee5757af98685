// SPDX-License-Identifier: MIT
#pragma once

#include "capture/Verdict.h"
#include "core/DurationQuantiles.h"
#include "core/LinkHealth.h"
#include "core/PollRecord.h"

#include <chrono>

namespace pexa::capture {

// The run's figures: the core's count of the health (LinkHealth), kept over
// the whole run where the status bar starts again at every open, with Get's
// reads counted in, and the polls' own durations. Its memory does not grow
// with the run.
class RunTally
{
public:
    void add(const PollRecord& record);
    // Get's reads count as the polls' register reads do.
    void add(const IdentRecord& record);

    int polls() const { return m_health.polls(); }
    int shortFrames() const { return m_health.shortFrames(); }
    int timedOutReads() const { return m_health.timedOutReads(); }
    // elapsed: from the run's start to now, for the rate.
    RunFigures figures(std::chrono::steady_clock::duration elapsed) const;

private:
    LinkHealth m_health;
    DurationQuantiles m_pollTimes;
};

// Polls per second over elapsed; 0 for no time at all.
double pollRate(int polls, std::chrono::steady_clock::duration elapsed);

} // namespace pexa::capture
