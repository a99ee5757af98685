// SPDX-License-Identifier: MIT
#pragma once

namespace pexa {

// How a read or a write on a serial line ended.
enum class IoEnding
{
    Complete, // every byte asked for was taken
    TimedOut, // the line gave or took nothing more within the time allowed
    HungUp,   // the device has gone (POLLHUP, EIO)
    Failed,   // any other failure, end of input (ENODATA), or a quit request (ECANCELED)
};

} // namespace pexa
