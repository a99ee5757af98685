// SPDX-License-Identifier: MIT
#include "support/Figures.h"

#include "wirelog/WireLogReader.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <sys/resource.h>

namespace pexa::bench {

namespace {
double seconds(std::chrono::microseconds time)
{
    return static_cast<double>(time.count()) / 1e6;
}
} // namespace

std::vector<LoggedPoll> loggedPolls(const std::filesystem::path& log)
{
    using Kind = wirelog::WireLogEvent::Kind;
    std::vector<LoggedPoll> polls;
    // The device's bytes answer the last request before them.
    std::uint8_t request = 0;
    const auto contents = wirelog::readWireLog(log);
    for (const auto& [event, line] : contents.events) {
        const auto time = seconds(contents.start + event.time);
        if (event.kind == Kind::HostBytes) {
            request = event.bytes.back();
            if (request == protocol::kFrameRequest)
                polls.push_back({time, 0});
        } else if (event.kind == Kind::DeviceBytes && request == protocol::kLastPollRegister &&
                   !polls.empty()) {
            polls.back().end = time;
        }
    }
    return polls;
}

std::vector<double> startsOf(const std::vector<LoggedPoll>& polls)
{
    std::vector<double> starts;
    for (const auto& poll : polls)
        starts.push_back(poll.start);
    return starts;
}

double steadyRate(const std::vector<double>& starts, double settle)
{
    if (starts.empty())
        return 0;
    const auto first = std::lower_bound(starts.begin(), starts.end(), starts.front() + settle);
    const auto count = std::distance(first, starts.end());
    if (count < 2)
        return 0;
    return static_cast<double>(count - 1) / (starts.back() - *first);
}

double percentile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    // For four values, fraction 0.5 gives rank 2, the second smallest. Fraction 0 gives rank 0,
    // which the clamp raises to 1 so that the index does not wrap below zero.
    const auto rank = static_cast<std::size_t>(std::ceil(fraction * values.size()));
    return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

CpuTime cpuTime()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto toSeconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return {toSeconds(usage.ru_utime), toSeconds(usage.ru_stime)};
}

double cpuSeconds()
{
    return cpuTime().total();
}

std::size_t peakResidentBytes()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<std::size_t>(usage.ru_maxrss) * 1024; // kilobytes on Linux
}

} // namespace pexa::bench
