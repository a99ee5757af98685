// SPDX-License-Identifier: MIT
#include "core/DeviceLink.h"

#include "core/LinkStatus.h"
#include "core/Messages.h"
#include "core/WireRecorder.h"
#include "core/sinks/Sinks.h"
#include "log/Log.h"
#include "posix/SystemResult.h"
#include "serial/LineSettings.h"
#include "serial/SerialPort.h"
#include "serial/SerialPortList.h"
#include "serial/TtyDetails.h"

#include <algorithm>
#include <grp.h>
#include <string>
#include <sys/stat.h>
#include <system_error>

namespace pexa {

namespace {
constexpr const char* kPortTypeLabel = "IOModemSerialStream";
constexpr unsigned kBaudRate = 57600;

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

DeviceLink::DeviceLink(const TextSource& devicePath, std::chrono::duration<double> readTimeout,
                       Messages& messages, LinkStatus& status)
    : m_devicePath(devicePath), m_readTimeout(readTimeout), m_messages(messages), m_status(status)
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
// restored) and emptied. On a switch to another path, once its line hung
// up, once its device was removed, and at the end.
void DeviceLink::drop()
{
    if (!m_port)
        return;
    m_port->close();
    hold(nullptr);
    m_status.released();
}

void DeviceLink::open()
{
    const QString fieldText = m_devicePath.text();
    const std::string path = fieldText.toStdString();
    if (holdsLivePort() && m_port->path() == path)
        return;
    drop();

    hold(std::make_shared<SerialPort>(path, path, kPortTypeLabel, m_readTimeout));
    m_messages.attemptingToOpen();
    if (const posix::SystemResult opened = m_port->open(); !opened.succeeded()) {
        const std::error_code& error = opened.error();
        const std::string group =
            error == std::errc::permission_denied ? owningGroup(path) : std::string();
        m_messages.couldNotOpen(fieldText, error.message(), group);
        hold(nullptr);
        m_status.openFailed(path, error.message());
        return;
    }
    const bool speedSet = m_port->setSpeed(kBaudRate).succeeded();
    // With the speed refused, the commit fails for that reason.
    const posix::SystemResult committed = m_port->commitSettings();
    m_messages.portOpened();
    if (!speedSet || !committed.succeeded()) {
        m_messages.couldNotSetSpeed(kBaudRate, fieldText);
        logLine("couldn't set %u baud on device %s: %s", kBaudRate, path.c_str(),
                committed.error().message().c_str());
    }
    m_heldSpeed = speedSet && committed.succeeded() ? kBaudRate : 0;
    startRecordingHeld();
    reportLineSettings(*m_port);
    reportAdapterLatency(*m_port);
    m_status.held(path, m_heldSpeed, nonRawSettings(m_port->settingsAtOpen()));
}

void DeviceLink::record(WireRecorder* recorder)
{
    if (m_port)
        m_port->observe(nullptr);
    m_recorder = recorder;
    if (m_port && m_port->isOpen())
        startRecordingHeld();
}

void DeviceLink::startRecordingHeld()
{
    if (!m_recorder)
        return;
    m_recorder->opened(m_port->path(), m_heldSpeed, m_port->settingsAtOpen());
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

void DeviceLink::reportAdapterLatency(const SerialPort& opened)
{
    const std::string node = opened.resolvedPath().empty() ? opened.path() : opened.resolvedPath();
    const auto latency = ftdiLatency(node);
    if (latency && latency->milliseconds > 1)
        m_messages.adapterHoldsReplies(latency->milliseconds, latency->usbSerialPort);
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
    m_status.lineSettingsChanged(nonRawSettings(m_port->workingSettings()));
    m_messages.lineMadeRaw(m_port->path());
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
