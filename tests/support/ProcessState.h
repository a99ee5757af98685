#pragma once

#include <cstddef>

namespace pexa::test {

// Open descriptors of this process, counted in /proc/self/fd.
std::size_t openDescriptorCount();
// Resident set size in bytes, from /proc/self/statm.
std::size_t residentBytes();

} // namespace pexa::test
