// SPDX-License-Identifier: MIT
// pexa-sim's command line: the arguments after its name, separated by NUL.
#include "FuzzInput.h"
#include "pexa-sim/SimCommandLine.h"

using namespace pexa;
using fuzz::expect;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::CommandLine line("pexa-sim", fuzz::textOf(data, size));
    sim::Arguments arguments;
    try {
        arguments = sim::parseArguments(line.argc(), line.argv());
    } catch (const sim::BadArguments& bad) {
        expect(*bad.what() != '\0', "a refusal says why");
        return 0;
    }
    const auto& playing = arguments.playing;
    expect(playing.speed >= 0.01 && playing.speed <= 100, "the speed is inside its range");
    expect(!arguments.replay.empty() || (playing.speed == 1.0 && !playing.loop),
           "--speed and --loop come with --replay");
    const auto& options = arguments.options;
    expect(!options.hangupAfter || *options.hangupAfter >= 1, "a hang-up comes after a request");
    expect(options.garbage >= 0 && options.garbage <= 1, "garbage is a probability");
    expect(options.adapterLatencyMillis <= 255, "the adapter's latency fits its byte");
    return 0;
}
