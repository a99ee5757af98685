// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>

namespace pexa::sim {

// This process's resident set now, in bytes, from /proc/self/statm: how
// tests and benchmarks watch a long run's memory.
std::size_t residentBytes();

} // namespace pexa::sim
