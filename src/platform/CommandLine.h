// SPDX-License-Identifier: MIT
#pragma once

#include <optional>

namespace pexa {

// pexa's command line, read before any display is needed: --help and
// --version print to stdout; anything else is an error on stderr. Returns
// the exit status when pexa should end at once, or nothing to start the
// window: only when there are no arguments.
std::optional<int> handleCommandLine(int argc, char** argv);

} // namespace pexa
