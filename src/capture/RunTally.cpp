// SPDX-License-Identifier: MIT
#include "capture/RunTally.h"

namespace pexa::capture {

namespace {
// Accumulates polls one at a time and turns them into a run's figures on request. Each added poll
// goes two ways: its reads and timings into m_health, which supplies the counts and the wire and
// wait times, and its duration into m_durations, from which the overall percentiles are taken.
// Asking for figures changes neither, so it can be done between polls.
constexpr int kMedian = 50;
constexpr int kTail = 99;

Percentiles percentilesOf(const DurationQuantiles& times)
{
    if (times.empty())
        return {};
    const auto microseconds = [&](int percent) {
        return std::chrono::round<std::chrono::microseconds>(times.percentile(percent));
    };
    return {.p50 = microseconds(kMedian), .p99 = microseconds(kTail)};
}
} // namespace

void RunTally::add(const PollRecord& record)
{
    m_health.pollDone(record);
    m_pollTimes.add(record.duration);
}

void RunTally::add(const IdentRecord& record)
{
    m_health.identRead(record);
}

double pollRate(int polls, std::chrono::steady_clock::duration elapsed)
{
    const double seconds = std::chrono::duration<double>(elapsed).count();
    // 40 polls in 2 s give 20; a zero or negative span gives 0 instead of a division by zero.
    return seconds > 0 ? polls / seconds : 0.0;
}

RunFigures RunTally::figures(std::chrono::steady_clock::duration elapsed) const
{
    const Percentiles pollTime = percentilesOf(m_pollTimes);
    return {
        .polls = m_health.polls(),
        .wholeFrames = m_health.wholeFrames(),
        .shortFrames = m_health.shortFrames(),
        .timedOutReads = m_health.timedOutReads(),
        .lostReads = m_health.lostReads(),
        .outOfStepPolls = m_health.outOfStepPolls(),
        .seconds = std::chrono::duration<double>(elapsed).count(),
        .pollsPerSecond = pollRate(m_health.polls(), elapsed),
        .p50 = pollTime.p50,
        .p99 = pollTime.p99,
        .wireTime = percentilesOf(m_health.wireTimes()),
        .waitTime = percentilesOf(m_health.waitTimes()),
    };
}

} // namespace pexa::capture
