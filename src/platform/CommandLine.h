// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <optional>

namespace pexa {

// What pexa's command line asks for.
struct CommandLine
{
    // Set when pexa should end at once with this status: after --help or
    // --version (printed to stdout) or a wrong command line (said on stderr).
    std::optional<int> exitStatus;
    // The device the Device field starts with, when one was named.
    std::optional<QString> device;
};

// Reads the command line before any display is needed:
// pexa [--help | --version] [DEVICE].
CommandLine readCommandLine(int argc, char** argv);

} // namespace pexa
