// SPDX-License-Identifier: MIT
#include "capture/RunTally.h"

#include <algorithm>
#include <cmath>

namespace pexa::capture {

namespace {
// Accumulates polls one at a time and turns them into a run's figures on request. Each added poll
// goes two ways: its reads and timings into m_health, which supplies the counts and the wire and
// wait times, and its duration into m_durations, from which the overall percentiles are taken.
// Asking for figures changes neither, so it can be done between polls.
constexpr int kMedian = 50;
constexpr int kTail = 99;

// Nearest rank: the smallest duration that at least percent % of the polls
// took no longer than.
std::chrono::microseconds percentile(const std::vector<std::chrono::microseconds>& sorted,
                                     int percent)
{
    // Needs a non-empty list in ascending order. Of 10 durations, 50 % gives rank 5, index 4, and
    // 99 % gives ceil(9.9) = 10, index 9. The floor of 1 keeps a rank of 0 from wrapping round
    // when 1 is subtracted.
    const auto rank = static_cast<std::size_t>(
        std::ceil(static_cast<double>(percent) / 100.0 * static_cast<double>(sorted.size())));
    return sorted[std::max<std::size_t>(rank, 1) - 1];
}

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
    // The calls follow the poll's own course: start, frame, registers, finish.
    m_health.pollStarted();
    m_health.frameRead(record.frame.size(), record.frameEnding);
    m_health.exchanged(record.frameTiming);
    for (const RegisterReading& reading : record.registers) {
        m_health.registerRead(reading.ending);
        m_health.exchanged(reading.timing);
    }
    m_health.pollFinished(record.outOfStep);
    // One entry is kept per poll, so memory grows with the run's length. The cast cuts off part
    // microseconds, while percentilesOf rounds to the nearest.
    m_durations.push_back(std::chrono::duration_cast<std::chrono::microseconds>(record.duration));
}

double pollRate(int polls, std::chrono::steady_clock::duration elapsed)
{
    const double seconds = std::chrono::duration<double>(elapsed).count();
    // 40 polls in 2 s give 20; a zero or negative span gives 0 instead of a division by zero.
    return seconds > 0 ? polls / seconds : 0.0;
}

RunFigures RunTally::figures(std::chrono::steady_clock::duration elapsed) const
{
    RunFigures figures{
        .polls = m_health.polls(),
        .wholeFrames = m_health.wholeFrames(),
        .shortFrames = m_health.shortFrames(),
        .timedOutReads = m_health.timedOutReads(),
        .lostReads = m_health.lostReads(),
        .outOfStepPolls = m_health.outOfStepPolls(),
        .seconds = std::chrono::duration<double>(elapsed).count(),
        .pollsPerSecond = pollRate(m_health.polls(), elapsed),
        .p50 = std::nullopt,
        .p99 = std::nullopt,
        .wireTime = percentilesOf(m_health.wireTimes()),
        .waitTime = percentilesOf(m_health.waitTimes()),
    };
    if (!m_durations.empty()) {
        // Sorts a copy, as this method is const and m_durations stays in order of arrival.
        std::vector<std::chrono::microseconds> sorted = m_durations;
        std::sort(sorted.begin(), sorted.end());
        figures.p50 = percentile(sorted, kMedian);
        figures.p99 = percentile(sorted, kTail);
    }
    return figures;
}

} // namespace pexa::capture
