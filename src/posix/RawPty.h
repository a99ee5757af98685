// SPDX-License-Identifier: MIT
#pragma once

#include "posix/Result.h"
#include "posix/UniqueFd.h"

#include <string>

namespace pexa::posix {

// A pseudo-terminal standing in for a serial device: the master is the
// device's end, the slave the node a host opens. Both descriptors are
// close-on-exec, so programs started meanwhile do not keep the line alive.
struct RawPty
{
    UniqueFd master;
    UniqueFd slave;
    std::string slavePath;
};

// Opens a pty whose slave starts raw with echo off (VMIN 1, VTIME 0) at
// 9600 baud, so that every setting a host makes shows. A failure names the
// step and the system's reason: "cannot open /dev/pts/3: Permission denied".
Result<RawPty, std::string> openRawPty();

// The path of the slave that belongs to a pty master; fails, as
// openRawPty() does, when fd is no pty master.
Result<std::string, std::string> slavePathOf(int master);

} // namespace pexa::posix
