// SPDX-License-Identifier: MIT
#pragma once

#include "serial/DeviceHolders.h"

#include <chrono>
#include <functional>
#include <optional>
#include <set>
#include <vector>

namespace pexa {

class LinkStatus;
class Messages;
class SerialPort;

// The other programs that hold the device open: whatever they read of the
// line is lost to pexa. Looks when a device opens, and after polls whose
// frames start coming short or, while one is shown, now and then; names each
// program once in the console while the device is held, and keeps the
// status's list as the last look found it. Main thread only.
class HolderWatch
{
public:
    // Finds the other programs that hold the device open as fd.
    using Scan = std::function<std::vector<DeviceHolder>(int fd)>;

    // scan is how they are found: the product walks /proc.
    HolderWatch(Messages& messages, LinkStatus& status, Scan scan);

    // A device just opened: the programs named for the last are forgotten,
    // and a look taken at once.
    void opened(const SerialPort& port);
    // After a poll of the held device; never sooner than 2 s after the last
    // look a poll took.
    void pollEnded(const SerialPort& port, bool wholeFrame);

private:
    void look(const SerialPort& port);

    Messages& m_messages;
    LinkStatus& m_status;
    Scan m_scan;
    // The other programs already named while this handle is held.
    std::set<int> m_told;
    std::chrono::steady_clock::time_point m_lastLook;
    // The last look a poll took since the open; frames turning short again
    // and again wait for the next look this allows.
    std::optional<std::chrono::steady_clock::time_point> m_lastPollLook;
    bool m_lookWanted = false;
    bool m_lastPollWhole = true;
};

} // namespace pexa
