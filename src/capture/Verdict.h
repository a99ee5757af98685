// SPDX-License-Identifier: MIT
#pragma once

#include "capture/ExitStatus.h"
#include "core/OpenDiagnosis.h"

#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace pexa::capture {

// A median and a tail, none without polls.
struct Percentiles
{
    std::optional<std::chrono::microseconds> p50;
    std::optional<std::chrono::microseconds> p99;
};

// What the run saw, over all its polls (reopens included).
struct RunFigures
{
    int polls = 0;
    int wholeFrames = 0;
    int shortFrames = 0;   // fewer than 256 bytes, or none
    int timedOutReads = 0; // register reads the time-out ended empty
    int lostReads = 0;     // reads a hang-up or a failure of the line ended
    int outOfStepPolls = 0;
    double seconds = 0;        // from the run's start to the end of its last poll
    double pollsPerSecond = 0; // polls / seconds
    // The polls' durations to within a percent (DurationQuantiles); none
    // without polls.
    std::optional<std::chrono::microseconds> p50;
    std::optional<std::chrono::microseconds> p99;
    // Each poll's time split as the window's status bar splits it: its bytes
    // on the wire at the line's speed, and its replies' waits to start.
    Percentiles wireTime;
    Percentiles waitTime;
};

// The checks a rig asks for; none is made unless asked.
struct Thresholds
{
    std::optional<double> minRate; // polls per second, at least
    std::optional<int> maxShort;   // short frames, at most
    std::optional<int> maxTimeouts;
    std::optional<int> maxLost;
    std::optional<int> maxOutOfStep; // polls
};

struct CheckResult
{
    // The option's name without its dashes ("max-short"), or "min-polls"
    // for the check every run makes.
    std::string name;
    double limit = 0;
    double measured = 0;
    bool held = false;

    // One line for a person: "max-short: 3 short frames, at most 0 allowed".
    std::string description() const;
};

// At least one poll, whatever was asked: a run that finished none saw
// nothing of the board, however few faults it counted. Then the checks
// asked for, in the order of the options' documentation.
std::vector<CheckResult> evaluateChecks(const Thresholds& thresholds, const RunFigures& figures);

// Whether the run kept a device to poll.
enum class DeviceOutcome
{
    Held,      // opened, and held (or back) at the end
    Lost,      // opened, then gone and not back by the end
    NotOpened, // never opened
};

const char* deviceOutcomeName(DeviceOutcome outcome);

// The device's fate comes before the checks: figures of a device that was
// never there, or went, say nothing about the board.
ExitStatus exitStatusFor(DeviceOutcome device, std::span<const CheckResult> checks);

} // namespace pexa::capture
