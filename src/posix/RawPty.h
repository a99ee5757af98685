// SPDX-License-Identifier: MIT
#pragma once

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
// 9600 baud, so that every setting a host makes shows. Throws
// std::system_error naming the step that failed.
RawPty openRawPty();

// Flow control from the device's end, for a slave with IXON on: XOFF (0x13)
// stops the slave's output and XON (0x11) lets it go on. Each returns once
// the line has taken the character into effect, which a kernel worker does
// soon but not at once; throws std::runtime_error when it has not in 5 s.
void stopSlaveOutput(const RawPty& pty);
void startSlaveOutput(const RawPty& pty);

// The path of the slave that belongs to a pty master. Throws
// std::system_error when fd is no pty master.
std::string slavePathOf(int master);

} // namespace pexa::posix
