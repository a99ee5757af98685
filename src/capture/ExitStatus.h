// SPDX-License-Identifier: MIT
#pragma once

namespace pexa::capture {

// pexa-capture's exit statuses: rig scripts branch on them, so their numbers
// never change.
enum class ExitStatus : int
{
    ChecksHeld = 0,
    CheckFailed = 1,
    // A wrong command line, a file an option names that cannot be written
    // (at the start or during the run), or a recording (--record) that
    // stopped before the run's end.
    BadUsage = 2,
    DeviceNotOpened = 3,
    DeviceLost = 4, // and not back by the end of the run
};

constexpr int code(ExitStatus status)
{
    return static_cast<int>(status);
}

} // namespace pexa::capture
