// SPDX-License-Identifier: MIT
#include "capture/Verdict.h"

#include "capture/JsonText.h"

#include <algorithm>
#include <array>

namespace pexa::capture {

namespace {
// Judges a run's figures against the limits asked for and derives the process's exit status. A
// table of check kinds ties a name to its unit and its direction, minimum or maximum. Evaluating
// the thresholds yields results that carry only the name, so describing one later looks its kind
// up again by that name. The exit status then weighs the device's fate first and the results
// second.
struct CheckKind
{
    const char* name;
    const char* measuredAs; // "short frames"
    bool isMinimum;
};

CheckResult checked(const CheckKind& kind, double limit, double measured)
{
    // The limit itself passes both ways: 0 short frames hold against at most 0, while 19.95
    // polls/s fail against at least 20.
    const bool held = kind.isMinimum ? measured >= limit : measured <= limit;
    return {.name = kind.name, .limit = limit, .measured = measured, .held = held};
}

constexpr CheckKind kMinPolls{"min-polls", "polls", true};
constexpr CheckKind kMinRate{"min-rate", "polls/s", true};
constexpr CheckKind kMaxShort{"max-short", "short frames", false};
constexpr CheckKind kMaxTimeouts{"max-timeouts", "timed-out reads", false};
constexpr CheckKind kMaxLost{"max-lost", "lost reads", false};
constexpr CheckKind kMaxOutOfStep{"max-out-of-step", "out-of-step polls", false};
constexpr std::array kKinds{kMinPolls, kMinRate, kMaxShort, kMaxTimeouts, kMaxLost, kMaxOutOfStep};
} // namespace

std::string CheckResult::description() const
{
    const auto* kind = std::find_if(kKinds.begin(), kKinds.end(),
                                    [this](const CheckKind& k) { return name == k.name; });
    const bool isMinimum = kind != kKinds.end() && kind->isMinimum;
    const std::string what = kind != kKinds.end() ? kind->measuredAs : "";
    return name + ": " + jsonNumber(measured) + " " + what +
           (isMinimum ? ", at least " : ", at most ") + jsonNumber(limit) + " allowed";
}

std::vector<CheckResult> evaluateChecks(const Thresholds& thresholds, const RunFigures& figures)
{
    std::vector<CheckResult> checks{checked(kMinPolls, 1, figures.polls)};
    if (thresholds.minRate)
        checks.push_back(checked(kMinRate, *thresholds.minRate, figures.pollsPerSecond));
    if (thresholds.maxShort)
        checks.push_back(checked(kMaxShort, *thresholds.maxShort, figures.shortFrames));
    if (thresholds.maxTimeouts)
        checks.push_back(checked(kMaxTimeouts, *thresholds.maxTimeouts, figures.timedOutReads));
    if (thresholds.maxLost)
        checks.push_back(checked(kMaxLost, *thresholds.maxLost, figures.lostReads));
    if (thresholds.maxOutOfStep)
        checks.push_back(checked(kMaxOutOfStep, *thresholds.maxOutOfStep, figures.outOfStepPolls));
    return checks;
}

const char* deviceOutcomeName(DeviceOutcome outcome)
{
    switch (outcome) {
    case DeviceOutcome::Held:
        return "held";
    case DeviceOutcome::Lost:
        return "lost";
    case DeviceOutcome::NotOpened:
        return "not opened";
    }
    // Reached only by a value outside the enumerators.
    return "not opened";
}

ExitStatus exitStatusFor(DeviceOutcome device, std::span<const CheckResult> checks)
{
    if (device == DeviceOutcome::NotOpened)
        return ExitStatus::DeviceNotOpened;
    if (device == DeviceOutcome::Lost)
        return ExitStatus::DeviceLost;
    // True for an empty list, so a run with no checks asked for ends as ChecksHeld if the device
    // held.
    const bool allHeld =
        std::all_of(checks.begin(), checks.end(), [](const CheckResult& c) { return c.held; });
    return allHeld ? ExitStatus::ChecksHeld : ExitStatus::CheckFailed;
}

} // namespace pexa::capture
