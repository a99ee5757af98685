// SPDX-License-Identifier: MIT
#include "support/BadPaths.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fstream>
#include <sys/stat.h>
#include <system_error>

namespace pexa::test {

// Supplies a table of device paths that must fail to open as a serial line, each with the errno
// expected. An entry holds a function rather than a path, so that files and FIFOs are made only
// when a test calls it, inside that test's own scene. The name printed here labels the case in
// test output.
void PrintTo(const BadPath& bad, std::ostream* out)
{
    *out << bad.name;
}

namespace {

std::string makeFile(const BadPathScene& scene)
{
    std::string path = scene.folder / "file";
    // The temporary stream closes at the end of this statement, so the text is in the file before
    // the path is returned.
    std::ofstream(path) << "not a terminal\n";
    return path;
}

std::string makeFifo(const BadPathScene& scene)
{
    std::string path = scene.folder / "fifo";
    // A second call in the same scene throws too, with EEXIST, as the name is fixed.
    if (::mkfifo(path.c_str(), 0600) != 0)
        throw std::system_error(errno, std::system_category(), "mkfifo " + path);
    return path;
}

} // namespace

const std::vector<BadPath>& badDevicePaths()
{
    // Built once, on the first call; the reference returned stays valid until the program's static
    // objects are destroyed.
    static const std::vector<BadPath> paths = {
        {"Empty", [](const BadPathScene&) { return std::string(); }, ENOENT},
        {"Missing", [](const BadPathScene& s) { return s.folder / "missing"; }, ENOENT},
        {"Directory", [](const BadPathScene& s) { return s.folder.path().string(); }, EISDIR, true},
        {"RegularFile", makeFile, ENOTTY, true},
        {"DevNull", [](const BadPathScene&) { return std::string("/dev/null"); }, ENOTTY, true},
        {"Fifo", makeFifo, ENOTTY, true},
        // Neither the placeholders of a message, nor format directives, nor
        // text that is not ASCII are taken for anything but the path.
        {"PlaceholdersInName", [](const BadPathScene& s) { return s.folder / "tty%1%2"; }, ENOENT},
        {"FormatDirectivesInName", [](const BadPathScene& s) { return s.folder / "%s%n"; }, ENOENT},
        {"NonAsciiName", [](const BadPathScene& s) { return s.folder / "Gerät-µß"; }, ENOENT},
        {"TerminalWithTrailingBlank", [](const BadPathScene& s) { return s.liveTerminal + " "; },
         ENOENT},
        {"LongerThanPathMax",
         [](const BadPathScene& s) { return s.folder / std::string(PATH_MAX, 'x'); }, ENAMETOOLONG},
    };
    return paths;
}

std::vector<BadPath> nonTerminalNodes()
{
    std::vector<BadPath> nodes;
    // The member pointer serves as the predicate, keeping the table's order: Directory,
    // RegularFile, DevNull and Fifo.
    std::ranges::copy_if(badDevicePaths(), std::back_inserter(nodes), &BadPath::existingNode);
    return nodes;
}

} // namespace pexa::test
