// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <string>
#include <sys/types.h>
#include <vector>

namespace pexa {

// Another process that has a device open.
struct DeviceHolder
{
    pid_t pid = 0;
    // Its command name (/proc/PID/comm), which its process sets as it likes,
    // as printable UTF-8: each byte of a control character, a line or
    // paragraph separator, a bidirectional control, a noncharacter of
    // U+FDD0..U+FDEF, a backslash or of what is not UTF-8 is written \xHH,
    // so no name can end or start a line of text, reorder it or steer a
    // terminal.
    std::string name;

    bool operator==(const DeviceHolder&) const = default;
};

// The other processes that hold open the node this process has open as fd,
// matched by the node the kernel names for each descriptor (so a link or a
// by-id path finds the same device), in the order of their process ids.
// Only processes this one may inspect are seen; this process is never one,
// nor is a process holding the master of a pseudo-terminal node (the
// device's own end, such as a simulator). A pseudo-terminal master opened
// through the multiplexer (/dev/ptmx) is held by another process only
// through a descriptor of that same pseudo-terminal, not by every other
// descriptor on the multiplexer.
// Reads /proc: each call walks every descriptor of every process, so call it
// now and then, not on every exchange.
std::vector<DeviceHolder> otherHolders(int fd);

// The same for a node no descriptor of this process holds ("/dev/ttyUSB0",
// links resolved): the processes procRoot ("/proc") lists, that this one
// may inspect, that have it open.
std::vector<DeviceHolder> holdersOfNode(const std::string& node, const std::string& procRoot);

// The processes procRoot ("/proc") lists, at most `most` of its entries
// looked at, with their command names, in the order of their process ids.
std::vector<DeviceHolder> processesIn(const std::string& procRoot, std::size_t most);

} // namespace pexa
