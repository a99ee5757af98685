// SPDX-License-Identifier: MIT
#include "core/DeviceLink.h"

#include "core/LinkStatus.h"
#include "core/Messages.h"
#include "core/WireRecorder.h"
#include "core/sinks/Sinks.h"
#include "log/Log.h"
#include "posix/SystemResult.h"
#include "protocol/DeviceProtocol.h"
#include "serial/DeviceHolders.h"
#include "serial/LineSettings.h"
#include "serial/SerialPort.h"
#include "serial/SerialPortList.h"
#include "serial/TtyDetails.h"
#include "text/PrintableText.h"

#include <algorithm>
#include <grp.h>
#include <string>
#include <sys/stat.h>
#include <system_error>

namespace pexa {

namespace {
constexpr const char* kPortTypeLabel = "IOModemSerialStream";

// Once another program is shown holding the device, how often a poll looks
// again whether it still does; and the least time between two looks that
// polls take.
constexpr auto kHolderLookEvery = std::chrono::seconds(2);

// The node udev knows the opened device by: the one its path led to.
std::string udevNode(const SerialPort& opened)
{
    return opened.resolvedPath().empty() ? opened.path() : opened.resolvedPath();
}

// The group that owns a device node, for the remedy of a refused open.
std::string owningGroup(const std::string& path)
{
    struct stat info
    {
    };
    if (::stat(path.c_str(), &info) != 0)
        return {};
    const group* owner = ::getgrgid(info.st_gid);
    return owner ? owner->gr_name : std::to_string(info.st_gid);
}
} // namespace

DeviceLink::DeviceLink(const PathSource& devicePath, std::chrono::duration<double> readTimeout,
                       Messages& messages, LinkStatus& status, HolderScan scanHolders)
    : m_devicePath(devicePath), m_readTimeout(readTimeout), m_messages(messages), m_status(status),
      m_scanHolders(std::move(scanHolders))
{
}

DeviceLink::~DeviceLink()
{
    drop();
}

void DeviceLink::hold(std::shared_ptr<SerialPort> port)
{
    if (port == m_port)
        return;
    // Take the new handle before giving up the old one.
    std::swap(m_port, port);
}

// A handle whose line hung up can never work again: it counts as none, so
// the next open step lets it go and the same path opens afresh once the
// device is back.
bool DeviceLink::holdsLivePort() const
{
    return m_port && !m_port->hasHungUp();
}

// The one place the held handle is let go: closed (its line settings
// restored, or why not said while its device is there) and emptied. On a
// switch to another path, once its line hung up, once its device was
// removed, and at the end.
void DeviceLink::drop()
{
    if (!m_port)
        return;
    // The console keeps to the link's own story; a line left as pexa set it
    // is a diagnostic, with the system's reason.
    if (const posix::SystemResult restored = m_port->close(); !restored.succeeded())
        logLine("couldn't put the line of device %s back as found at open: %s",
                text::printable(m_port->path()).c_str(), restored.error().message().c_str());
    hold(nullptr);
    m_status.released();
}

void DeviceLink::open()
{
    const std::string path = m_devicePath.path();
    if (holdsLivePort() && m_port->path() == path)
        return;
    drop();

    hold(std::make_shared<SerialPort>(path, path, kPortTypeLabel, m_readTimeout));
    m_messages.attemptingToOpen();
    if (const posix::SystemResult opened = m_port->open(); !opened.succeeded()) {
        const std::error_code& error = opened.error();
        const std::string group =
            error == std::errc::permission_denied ? owningGroup(path) : std::string();
        m_messages.couldNotOpen(path, error.message(), group);
        hold(nullptr);
        m_status.openFailed(path, error.message());
        return;
    }
    const bool speedSet = m_port->setSpeed(protocol::kBaudRate).succeeded();
    // With the speed refused, the commit fails for that reason.
    const posix::SystemResult committed = m_port->commitSettings();
    m_messages.portOpened();
    if (!speedSet || !committed.succeeded()) {
        m_messages.couldNotSetSpeed(protocol::kBaudRate, path);
        logLine("couldn't set %u baud on device %s: %s", protocol::kBaudRate,
                text::printable(path).c_str(), committed.error().message().c_str());
    }
    const unsigned speed = speedSet && committed.succeeded() ? protocol::kBaudRate : 0;
    startRecordingHeld(speed);
    reportLineSettings(*m_port);
    const auto latency = reportAdapterLatency(*m_port);
    m_status.held(path, speed, nonRawSettings(m_port->settingsAtOpen()));
    if (latency)
        m_status.adapterLatencyRead(*latency);
    m_holdersTold.clear();
    m_lastPollLook.reset();
    m_lastPollWhole = true;
    lookForOtherHolders();
    if (m_everyLineFast)
        makeLineFast();
}

void DeviceLink::record(WireRecorder* recorder)
{
    if (m_port)
        m_port->observe(nullptr);
    m_recorder = recorder;
    if (m_port && m_port->isOpen())
        startRecordingHeld(m_status.baudRate());
}

void DeviceLink::startRecordingHeld(unsigned speed)
{
    if (!m_recorder)
        return;
    m_recorder->opened(m_port->path(), speed, m_port->settingsAtOpen());
    m_port->observe(m_recorder);
}

void DeviceLink::reportLineSettings(const SerialPort& opened)
{
    // The line keeps every setting it had except the speed. Line editing,
    // echo or translation would corrupt binary frames, so say so.
    const auto found = nonRawSettings(opened.settingsAtOpen());
    if (!found.empty())
        m_messages.lineNotRaw(found, opened.path());
}

std::optional<int> DeviceLink::reportAdapterLatency(const SerialPort& opened)
{
    const auto latency = ftdiLatency(udevNode(opened));
    if (!latency)
        return std::nullopt;
    if (latency->milliseconds > 1)
        m_messages.adapterHoldsReplies(latency->milliseconds, latency->usbSerialPort);
    return latency->milliseconds;
}

// Each program is named once while the device is held; the status shows
// all of them as the last look found them.
void DeviceLink::lookForOtherHolders()
{
    m_lastHolderLook = std::chrono::steady_clock::now();
    m_holderLookWanted = false;
    std::vector<DeviceHolder> holders = m_scanHolders(m_port->fileDescriptor());
    for (const DeviceHolder& holder : holders) {
        if (m_holdersTold.insert(holder.pid).second)
            m_messages.anotherProgramHasItOpen(m_port->path(), holder.pid, holder.name);
    }
    m_status.otherHoldersFound(std::move(holders));
}

// A look walks all of /proc on the main thread, so it is not taken on every
// poll: only when polls start coming short (another reader takes bytes meant
// for this one), and, while one is shown, now and then to see whether it has
// gone; and, however often frames turn short, at most once every
// kHolderLookEvery. A turn to short that comes sooner is kept for the first
// poll after that, so a reader is still named. It is taken after the poll,
// so the poll's own time is not spent on it.
void DeviceLink::pollEnded(bool wholeFrame)
{
    if (!m_port || !m_port->isOpen())
        return;
    const auto now = std::chrono::steady_clock::now();
    if (!wholeFrame && m_lastPollWhole)
        m_holderLookWanted = true;
    m_lastPollWhole = wholeFrame;
    const bool dueAgain =
        !m_status.otherHolders().empty() && now - m_lastHolderLook >= kHolderLookEvery;
    const bool allowed = !m_lastPollLook || now - *m_lastPollLook >= kHolderLookEvery;
    if ((m_holderLookWanted || dueAgain) && allowed) {
        m_lastPollLook = now;
        lookForOtherHolders();
    }
}

SerialPort* DeviceLink::openStep()
{
    if (!holdsLivePort())
        open();
    return m_port && m_port->isOpen() ? m_port.get() : nullptr;
}

void DeviceLink::noteHangUp()
{
    if (m_port && m_port->hasHungUp())
        m_status.hungUp();
}

void DeviceLink::makeLineRaw()
{
    if (!m_port || !m_port->isOpen() || nonRawSettings(m_port->workingSettings()).empty())
        return;
    if (const auto applied = m_port->applySettings(rawSettings(m_port->workingSettings()));
        !applied.succeeded()) {
        m_messages.couldNotMakeLineRaw(m_port->path(), applied.error().message());
        return;
    }
    // What the line gathered while it edited lines comes out now as if just
    // received: replies to earlier requests, which would put every reply
    // after them out of step. Discarded for the reason open() discards.
    if (const auto discarded = m_port->discardInput(); !discarded.succeeded())
        logLine("couldn't discard the input gathered on device %s: %s", m_port->path().c_str(),
                discarded.error().message().c_str());
    m_status.lineSettingsChanged(nonRawSettings(m_port->workingSettings()));
    m_messages.lineMadeRaw(m_port->path());
}

void DeviceLink::makeLineFast()
{
    if (!m_port || !m_port->isOpen())
        return;
    const auto before = ftdiLatency(udevNode(*m_port));
    if (!before || before->milliseconds <= 1)
        return;
    if (const auto asked = m_port->askLowLatency(); !asked.succeeded()) {
        m_messages.couldNotMakeLineFast(m_port->path(), asked.error().message());
        return;
    }
    const auto after = ftdiLatency(udevNode(*m_port));
    m_messages.lineMadeFast(m_port->path(), before->milliseconds,
                            after ? std::optional(after->milliseconds) : std::nullopt);
    if (after)
        m_status.adapterLatencyRead(after->milliseconds);
}

void DeviceLink::makeEveryLineFast()
{
    m_everyLineFast = true;
    makeLineFast();
}

void DeviceLink::dropIfRemoved(const SerialPortsChange& removal)
{
    const auto isHeld = [this](const std::shared_ptr<SerialPort>& removed) {
        return removed->path() == m_port->path() || removed->path() == m_port->resolvedPath();
    };
    if (m_port && std::ranges::any_of(removal.ports, isHeld))
        drop();
}

} // namespace pexa
