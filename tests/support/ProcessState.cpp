#include "support/ProcessState.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace pexa::test {

std::vector<std::string> descriptorTargets()
{
    std::vector<std::string> targets;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        // Another thread may close a descriptor between the listing and this;
        // the listing's own descriptor is gone by now and reads as an error.
        const auto target = std::filesystem::read_symlink(entry.path(), error);
        if (!error && target != "anon_inode:[eventfd]")
            targets.push_back(target.string());
    }
    std::ranges::sort(targets);
    return targets;
}

std::size_t openDescriptorCount()
{
    return descriptorTargets().size();
}

std::size_t residentBytes()
{
    std::ifstream statm("/proc/self/statm");
    std::size_t total = 0, resident = 0;
    statm >> total >> resident;
    return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

} // namespace pexa::test
