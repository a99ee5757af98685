// SPDX-License-Identifier: MIT
#include "pexa-sim/ResidentSize.h"

#include <fstream>
#include <unistd.h>

namespace pexa::sim {

// Multiplies the second field of statm, a page count, by the page size; an unopened file gives 0.
std::size_t residentBytes()
{
    std::ifstream statm("/proc/self/statm");
    std::size_t total = 0;
    std::size_t resident = 0;
    statm >> total >> resident;
    return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

} // namespace pexa::sim
