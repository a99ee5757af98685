// SPDX-License-Identifier: MIT
#pragma once

#include "pollrows/PollFields.h"
#include "pollrows/UtcText.h"

#include <chrono>
#include <string>

namespace pexa {
struct PollRecord;
}

namespace pexa::capture {

// The run's start on both clocks: times since it on the monotonic clock,
// which no clock change can make jump, and the wall-clock time of a moment
// as the start's wall-clock time plus that span, so the two always agree.
class RunClock
{
public:
    RunClock(std::chrono::steady_clock::time_point steadyStart,
             std::chrono::system_clock::time_point wallStart)
        : m_steadyStart(steadyStart), m_wallStart(wallStart)
    {
    }
    static RunClock startingNow();

    std::chrono::steady_clock::time_point start() const { return m_steadyStart; }
    std::chrono::microseconds sinceStart(std::chrono::steady_clock::time_point moment) const;
    poll_rows::WallTime wallAt(std::chrono::steady_clock::time_point moment) const;
    // ISO 8601 in UTC with microseconds: "2026-12-26T03:14:27.123456Z".
    std::string wallTime(std::chrono::steady_clock::time_point moment) const;
    // What the record's row and line show, its times on this clock.
    poll_rows::PollFields fieldsOf(const PollRecord& record) const;

private:
    std::chrono::steady_clock::time_point m_steadyStart;
    std::chrono::system_clock::time_point m_wallStart;
};

} // namespace pexa::capture
