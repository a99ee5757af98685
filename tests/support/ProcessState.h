#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace pexa::test {

// What this process's descriptors lead to (paths, "pipe:[...]",
// "socket:[...]"), sorted, leaving out event counters: whenever the window
// paints, Qt's raster engine may draw on pooled threads, which come and go
// with an eventfd each.
std::vector<std::string> descriptorTargets();
// How many of those there are.
std::size_t openDescriptorCount();
// Resident set size in bytes, from /proc/self/statm.
std::size_t residentBytes();

} // namespace pexa::test
