// SPDX-License-Identifier: MIT
#pragma once

#include "pexa-sim/RecordedDevice.h"
#include "pexa-sim/SimOptions.h"

#include <filesystem>
#include <stdexcept>

namespace pexa::sim {

// What --help prints, and a wrong command line after its one line.
extern const char* const kUsage;

// What the command line asks for.
struct Arguments
{
    SimOptions options;
    std::filesystem::path link;
    std::filesystem::path replay;
    RecordedDevice::Playing playing;
    bool help = false;
    bool version = false;
};

// A command line that cannot be taken, saying what is wrong with it.
struct BadArguments : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// pexa-sim's command line, argv[0] its name; throws BadArguments.
Arguments parseArguments(int argc, char** argv);

} // namespace pexa::sim
