// SPDX-License-Identifier: MIT
#pragma once

#include "pexa-sim/ResidentSize.h"
#include "posix/PromptWakeup.h"

#include <cstddef>
#include <string>
#include <vector>

namespace pexa::test {

// What descriptor fd of this process leads to; empty once it is closed.
std::string descriptorTarget(int fd);
// What this process's descriptors lead to (paths, "pipe:[...]",
// "socket:[...]"), sorted, leaving out event counters: whenever the window
// paints, Qt's raster engine may draw on pooled threads, which come and go
// with an eventfd each.
std::vector<std::string> descriptorTargets();
// How many of those there are.
std::size_t openDescriptorCount();
// How many of this process's descriptors are open on the node at path.
int descriptorsOn(const std::string& path);
// The scheduler's settings of this process's thread tid (0: the calling
// thread), as sched_getattr(2) reports them; all zero if it cannot.
posix::SchedAttributes schedulingOf(long tid);
// Resident set size in bytes.
using sim::residentBytes;

// Prints the resident size at the start of a long run, after its warm-up and
// at its end, and expects the end within slack bytes of the warm-up. Not
// under AddressSanitizer, which holds freed memory back so that the size
// grows whatever the code does; its leak check stands in there.
void expectFlatResidentSize(std::size_t atStart, std::size_t afterWarmUp, std::size_t atEnd,
                            std::size_t slack);

} // namespace pexa::test
