// SPDX-License-Identifier: MIT
#include "serial/DeviceHolders.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <dirent.h>
#include <fstream>
#include <iterator>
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

// A UTF-8 sequence of `length` bytes: its lead byte's marker bits, and the
// least code point it may carry (a smaller one is an overlong form).
struct Utf8Form
{
    unsigned char leadMask;
    unsigned char leadMarker;
    std::size_t length;
    char32_t least;
};
constexpr std::array<Utf8Form, 4> kUtf8Forms{{
    {0x80, 0x00, 1, 0x0},
    {0xE0, 0xC0, 2, 0x80},
    {0xF0, 0xE0, 3, 0x800},
    {0xF8, 0xF0, 4, 0x10000},
}};
constexpr unsigned char kContinuationMask = 0xC0;
constexpr unsigned char kContinuationMarker = 0x80;
constexpr unsigned kContinuationBits = 6;
constexpr char32_t kLastCodePoint = 0x10FFFF;
constexpr char32_t kFirstSurrogate = 0xD800;
constexpr char32_t kLastSurrogate = 0xDFFF;

// The length of the UTF-8 sequence text starts with, its code point in
// codePoint, or 0 when it starts with none (a stray byte, a sequence cut
// short or overlong, a surrogate, past the last code point).
std::size_t utf8SequenceAt(std::string_view text, char32_t& codePoint)
{
    const auto lead = static_cast<unsigned char>(text.front());
    const auto* form = std::ranges::find_if(
        kUtf8Forms, [&](const Utf8Form& f) { return (lead & f.leadMask) == f.leadMarker; });
    if (form == kUtf8Forms.end() || text.size() < form->length)
        return 0;
    codePoint = lead & static_cast<unsigned char>(~form->leadMask);
    for (std::size_t i = 1; i < form->length; ++i) {
        const auto next = static_cast<unsigned char>(text[i]);
        if ((next & kContinuationMask) != kContinuationMarker)
            return 0;
        codePoint = (codePoint << kContinuationBits) |
                    (next & static_cast<unsigned char>(~kContinuationMask));
    }
    const bool surrogate = codePoint >= kFirstSurrogate && codePoint <= kLastSurrogate;
    if (codePoint < form->least || codePoint > kLastCodePoint || surrogate)
        return 0;
    return form->length;
}

// A span of code points, both ends included.
struct CodePoints
{
    char32_t first;
    char32_t last;
};
// What could make a name pass for other text: C0, DEL and C1, which a
// terminal may take for commands; the line and paragraph separators and the
// noncharacters a text document keeps for its own block and frame breaks,
// each of which starts a new line in a console; the bidirectional marks,
// embeddings, overrides and isolates, which reorder what a line shows.
constexpr std::array<CodePoints, 7> kMisleading{{
    {0x00, 0x1F},
    {0x7F, 0x9F},
    {0x061C, 0x061C},
    {0x200E, 0x200F},
    {0x2028, 0x202E},
    {0x2066, 0x2069},
    {0xFDD0, 0xFDEF},
}};

bool isMisleading(char32_t codePoint)
{
    return std::ranges::any_of(kMisleading, [&](const CodePoints& span) {
        return codePoint >= span.first && codePoint <= span.last;
    });
}

std::string printable(std::string_view raw)
{
    constexpr std::string_view kHexDigits = "0123456789abcdef";
    constexpr unsigned kNibbleBits = 4;
    constexpr unsigned char kNibble = 0x0F;
    std::string shown;
    shown.reserve(raw.size());
    const auto escape = [&](unsigned char byte) {
        shown += "\\x";
        shown += kHexDigits[byte >> kNibbleBits];
        shown += kHexDigits[byte & kNibble];
    };
    while (!raw.empty()) {
        char32_t codePoint = 0;
        const std::size_t length = utf8SequenceAt(raw, codePoint);
        const std::size_t taken = std::max<std::size_t>(length, 1);
        if (length == 0 || isMisleading(codePoint) || codePoint == U'\\') {
            for (const char byte : raw.substr(0, taken))
                escape(static_cast<unsigned char>(byte));
        } else {
            shown.append(raw.substr(0, taken));
        }
        raw.remove_prefix(taken);
    }
    return shown;
}

// All of comm but the newline the kernel ends it with: a name may hold
// another.
std::string commandName(const std::string& process)
{
    std::ifstream comm(process + "/comm", std::ios::binary);
    std::string name{std::istreambuf_iterator<char>(comm), std::istreambuf_iterator<char>()};
    if (name.ends_with('\n'))
        name.pop_back();
    return printable(name);
}
} // namespace

std::vector<DeviceHolder> otherHolders(int fd)
{
    const auto opened = linkTarget("/proc/self/fd/" + std::to_string(fd));
    const Directory proc(::opendir("/proc"));
    if (!opened || !proc)
        return {};
    const HeldNode node(*opened, fd);
    const pid_t self = ::getpid();
    std::vector<DeviceHolder> found;
    while (const dirent* entry = ::readdir(proc.get())) {
        const auto pid = processId(entry->d_name);
        if (!pid || *pid == self)
            continue;
        const std::string process = std::string("/proc/") + entry->d_name;
        if (node.heldBy(process))
            found.push_back({*pid, commandName(process)});
    }
    std::ranges::sort(found, {}, &DeviceHolder::pid);
    return found;
}

} // namespace pexa
