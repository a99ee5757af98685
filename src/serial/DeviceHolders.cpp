// SPDX-License-Identifier: MIT
#include "serial/DeviceHolders.h"

#include "text/PrintableText.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <dirent.h>
#include <fstream>
#include <memory>
#include <optional>
#include <string_view>
#include <unistd.h>
#include <utility>

namespace pexa {

namespace {
struct CloseDirectory
{
    void operator()(DIR* directory) const { ::closedir(directory); }
};
using Directory = std::unique_ptr<DIR, CloseDirectory>;

std::optional<std::string> linkTarget(const std::string& path)
{
    std::array<char, PATH_MAX> target{};
    const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
    if (length <= 0 || static_cast<std::size_t>(length) == target.size())
        return std::nullopt;
    return std::string(target.data(), static_cast<std::size_t>(length));
}

std::optional<pid_t> processId(std::string_view name)
{
    pid_t pid = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
    if (error != std::errc() || end != name.data() + name.size())
        return std::nullopt;
    return pid;
}

constexpr std::string_view kPtySlaves = "/dev/pts/";
constexpr std::string_view kTtyIndex = "tty-index:";

// The pseudo-terminal whose master the descriptor is, as its fdinfo names it.
std::optional<std::string> ptyIndexOfMaster(const std::string& process, const char* descriptor)
{
    std::ifstream info(process + "/fdinfo/" + descriptor);
    for (std::string line; std::getline(info, line);) {
        const std::size_t index = line.find_first_not_of(" \t", kTtyIndex.size());
        if (line.starts_with(kTtyIndex) && index != std::string::npos)
            return line.substr(index);
    }
    return std::nullopt;
}

bool isPtyMultiplexer(const std::optional<std::string>& target)
{
    return target && target->ends_with("ptmx");
}

// The node looked for, as this process holds it as fd. Each open of the
// pseudo-terminal multiplexer makes a pseudo-terminal of its own: opened as
// the device, the node is that one master, which others hold only through a
// descriptor of the same pseudo-terminal (inherited or passed on), never by
// its path alone.
struct HeldNode
{
    HeldNode(std::string node, int fd)
        : path(std::move(node)),
          ptyIndex(path.starts_with(kPtySlaves) ? std::optional(path.substr(kPtySlaves.size()))
                                                : std::nullopt),
          masterIndex(isPtyMultiplexer(path)
                          ? ptyIndexOfMaster("/proc/self", std::to_string(fd).c_str())
                          : std::nullopt)
    {
    }

    // Whether one of the process's descriptors leads to the node and the
    // process is not the device itself: a process that holds the master of
    // the pseudo-terminal is its other end (a simulator), not a reader of
    // the replies. A process whose descriptors this one may not read
    // (another user's: EACCES), or that ended meanwhile, holds nothing it
    // can see.
    bool heldBy(const std::string& process) const
    {
        const std::string descriptors = process + "/fd";
        const Directory directory(::opendir(descriptors.c_str()));
        if (!directory)
            return false;
        bool holdsNode = false;
        while (const dirent* entry = ::readdir(directory.get())) {
            if (entry->d_name[0] == '.')
                continue;
            const auto target = linkTarget(descriptors + "/" + entry->d_name);
            if (!isPtyMultiplexer(target)) {
                holdsNode = holdsNode || target == path;
                continue;
            }
            if (!ptyIndex && !masterIndex)
                continue;
            const auto index = ptyIndexOfMaster(process, entry->d_name);
            if (ptyIndex && index == ptyIndex)
                return false;
            holdsNode = holdsNode || (masterIndex && index == masterIndex);
        }
        return holdsNode;
    }

    std::string path;
    std::optional<std::string> ptyIndex;
    std::optional<std::string> masterIndex;
};

// All of comm but the newline the kernel ends it with: a name may hold
// another. The kernel keeps 15 bytes of it; a longer file is no comm.
std::string commandName(const std::string& process)
{
    constexpr std::streamsize kLongest = 64;
    std::ifstream comm(process + "/comm", std::ios::binary);
    std::string name(static_cast<std::size_t>(kLongest), '\0');
    comm.read(name.data(), kLongest);
    name.resize(static_cast<std::size_t>(comm.gcount()));
    if (name.ends_with('\n'))
        name.pop_back();
    return text::printable(name, text::Backslash::Escaped);
}

// The processes of procRoot that hold the node, but this one, in the
// order of their process ids.
std::vector<DeviceHolder> holdersOf(const HeldNode& node, const std::string& procRoot)
{
    const Directory proc(::opendir(procRoot.c_str()));
    if (!proc)
        return {};
    const pid_t self = ::getpid();
    std::vector<DeviceHolder> found;
    while (const dirent* entry = ::readdir(proc.get())) {
        const auto pid = processId(entry->d_name);
        if (!pid || *pid == self)
            continue;
        const std::string process = procRoot + "/" + entry->d_name;
        if (node.heldBy(process))
            found.push_back({*pid, commandName(process)});
    }
    std::ranges::sort(found, {}, &DeviceHolder::pid);
    return found;
}
} // namespace

std::vector<DeviceHolder> otherHolders(int fd)
{
    const auto opened = linkTarget("/proc/self/fd/" + std::to_string(fd));
    if (!opened)
        return {};
    return holdersOf(HeldNode(*opened, fd), "/proc");
}

std::vector<DeviceHolder> holdersOfNode(const std::string& node, const std::string& procRoot)
{
    return holdersOf(HeldNode(node, -1), procRoot);
}

std::vector<DeviceHolder> processesIn(const std::string& procRoot, std::size_t most)
{
    const Directory proc(::opendir(procRoot.c_str()));
    if (!proc)
        return {};
    std::vector<DeviceHolder> found;
    for (std::size_t looked = 0; looked < most; ++looked) {
        const dirent* entry = ::readdir(proc.get());
        if (!entry)
            break;
        if (const auto pid = processId(entry->d_name))
            found.push_back({*pid, commandName(procRoot + "/" + entry->d_name)});
    }
    std::ranges::sort(found, {}, &DeviceHolder::pid);
    return found;
}

} // namespace pexa
