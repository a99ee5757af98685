// SPDX-License-Identifier: MIT
#include "core/HolderWatch.h"

#include "core/LinkStatus.h"
#include "core/Messages.h"
#include "serial/SerialPort.h"

namespace pexa {

namespace {
// Once another program is shown holding the device, how often a poll looks
// again whether it still does; and the least time between two looks that
// polls take.
constexpr auto kLookEvery = std::chrono::seconds(2);
} // namespace

HolderWatch::HolderWatch(Messages& messages, LinkStatus& status, Scan scan)
    : m_messages(messages), m_status(status), m_scan(std::move(scan))
{
}

void HolderWatch::opened(const SerialPort& port)
{
    m_told.clear();
    m_lastPollLook.reset();
    m_lastPollWhole = true;
    look(port);
}

// Each program is named once while the device is held; the status shows
// all of them as the last look found them.
void HolderWatch::look(const SerialPort& port)
{
    m_lastLook = std::chrono::steady_clock::now();
    m_lookWanted = false;
    std::vector<DeviceHolder> holders = m_scan(port.fileDescriptor());
    for (const DeviceHolder& holder : holders) {
        if (m_told.insert(holder.pid).second)
            m_messages.anotherProgramHasItOpen(port.path(), holder.pid, holder.name);
    }
    m_status.otherHoldersFound(std::move(holders));
}

// A look walks all of /proc on the main thread, so it is not taken on every
// poll: only when polls start coming short (another reader takes bytes meant
// for this one), and, while one is shown, now and then to see whether it has
// gone; and, however often frames turn short, at most once every
// kLookEvery. A turn to short that comes sooner is kept for the first poll
// after that, so a reader is still named. It is taken after the poll, so the
// poll's own time is not spent on it.
void HolderWatch::pollEnded(const SerialPort& port, bool wholeFrame)
{
    const auto now = std::chrono::steady_clock::now();
    if (!wholeFrame && m_lastPollWhole)
        m_lookWanted = true;
    m_lastPollWhole = wholeFrame;
    const bool dueAgain = !m_status.otherHolders().empty() && now - m_lastLook >= kLookEvery;
    const bool allowed = !m_lastPollLook || now - *m_lastPollLook >= kLookEvery;
    if ((m_lookWanted || dueAgain) && allowed) {
        m_lastPollLook = now;
        look(port);
    }
}

} // namespace pexa
