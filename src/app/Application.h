// SPDX-License-Identifier: MIT
#pragma once

namespace pexa {

// Starts the application: builds the window, shows it and runs the event
// loop until the window is closed or a SIGINT, SIGTERM or SIGHUP arrives.
// Returns the process's exit status.
int applicationMain(int argc, char** argv);

} // namespace pexa
