// SPDX-License-Identifier: MIT
#pragma once

#include "pexa-sim/ResidentSize.h"
#include "protocol/PollTable.h"

#include <cstddef>
#include <ctime>
#include <filesystem>
#include <vector>

namespace pexa::bench {

// The time one poll takes on the wire at 57600 baud, 10 bits a byte: the
// frame request and its 256 bytes, then each register of the poll table
// with its one-byte reply.
inline constexpr double kPollWireSeconds = protocol::kPollWireSeconds;
// The poll timer's rate, and so the most polls a second there can be.
inline constexpr double kPollCeiling = 20.0;

// One poll as pexa-sim logged it, in seconds on the monotonic clock: from
// taking up the frame request (host 41) to writing the last of the reply to
// the last register (dev after the request for
// protocol::kLastPollRegister). end is 0 when the poll has no such
// reply.
struct LoggedPoll
{
    double start = 0;
    double end = 0;
};

// The polls in a wire log file, in order.
std::vector<LoggedPoll> loggedPolls(const std::filesystem::path& log);

// The start times of polls.
std::vector<double> startsOf(const std::vector<LoggedPoll>& polls);

// Polls a second over the steady part of a run, given the polls' start times
// in order: from the first poll that starts settle seconds after the first
// one to the last poll.
double steadyRate(const std::vector<double>& starts, double settle);

// The nearest-rank percentile (fraction 0 to 1) of values; 0 when empty.
double percentile(std::vector<double> values, double fraction);

// This process's CPU time so far, all threads, in seconds.
struct CpuTime
{
    double user = 0;
    double system = 0;
    double total() const { return user + system; }
};
CpuTime cpuTime();
// User plus system CPU time, as cpuTime().total().
double cpuSeconds();

// A clock_gettime() reading in seconds.
inline double secondsOf(const timespec& t)
{
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}
// The largest resident set this process has had, in bytes.
std::size_t peakResidentBytes();
// The resident set now, in bytes.
using sim::residentBytes;

} // namespace pexa::bench
