// SPDX-License-Identifier: MIT
// pexa-capture's command line: the arguments after its name, separated by
// NUL, taken as its main() takes them.
#include "FuzzInput.h"
#include "capture/CaptureOptions.h"

#include <cmath>

using namespace pexa;
using namespace pexa::capture;
using fuzz::expect;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::CommandLine line("pexa-capture", fuzz::textOf(data, size));
    QStringList arguments;
    for (const std::string& argument : line.arguments())
        arguments.append(
            QString::fromLocal8Bit(argument.data(), static_cast<qsizetype>(argument.size())));
    const CommandLineReading reading = readCaptureCommandLine(arguments);
    if (!reading.run) {
        expect(!reading.answer.isEmpty(), "an answer is given when there is no run");
        expect(reading.status == ExitStatus::ChecksHeld || reading.status == ExitStatus::BadUsage,
               "the answer ends with 0 or 2");
        return 0;
    }
    const CaptureOptions& run = *reading.run;
    expect(reading.status == ExitStatus::ChecksHeld, "a run starts with no failure");
    expect(!run.device.isEmpty(), "a run has a device");
    expect(!run.polls || *run.polls >= 1, "--polls is 1 or more");
    expect(!run.seconds || (*run.seconds > 0 && *run.seconds <= 2'000'000),
           "--seconds is inside its range");
    const Thresholds& checks = run.thresholds;
    expect(!checks.minRate || (std::isfinite(*checks.minRate) && *checks.minRate >= 0),
           "--min-rate is a finite number");
    for (const auto& most : {checks.maxShort, checks.maxTimeouts, checks.maxLost})
        expect(!most || *most >= 0, "a most is 0 or more");
    return 0;
}
