// SPDX-License-Identifier: MIT
#pragma once

#include "support/Scratch.h"

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace pexa::test {

// Where bad device paths are made: a scratch folder, beside a live terminal
// (empty when the cases used need none).
struct BadPathScene
{
    explicit BadPathScene(std::string liveTerminal = {}) : liveTerminal(std::move(liveTerminal)) {}

    ScratchFolder folder;
    std::string liveTerminal;
};

// A device path that cannot be opened as a serial line, and the error an
// open of it fails with.
struct BadPath
{
    const char* name; // fit for a test name
    std::function<std::string(const BadPathScene&)> make;
    int error;
    bool existingNode = false; // names an existing node that is no terminal
};

void PrintTo(const BadPath& bad, std::ostream* out);

// Every kind of bad path an operator can type: missing, empty or overlong,
// nodes of other kinds, text that looks like format directives or is not
// ASCII, a live terminal's path with a trailing blank.
const std::vector<BadPath>& badDevicePaths();
// Those that name an existing node that is no terminal.
std::vector<BadPath> nonTerminalNodes();

} // namespace pexa::test
