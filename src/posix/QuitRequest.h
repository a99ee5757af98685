// SPDX-License-Identifier: MIT
#pragma once

namespace pexa::posix {

// The process's request to quit. Once made it stands for the rest of the
// process's life: every wait that should not outlast the process (a serial
// read or write) polls quitRequestDescriptor() beside its own descriptor,
// and returns as soon as it reads ready.

// Makes the request. Safe in a signal handler and from any thread.
void requestQuit() noexcept;

bool quitRequested() noexcept;

// A descriptor that reads ready once quit has been requested; -1 when none
// could be made (a wait then still ends on the signal's EINTR). Not for a
// signal handler: the first call makes the descriptor.
int quitRequestDescriptor();

} // namespace pexa::posix
