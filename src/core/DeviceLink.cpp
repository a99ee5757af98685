// SPDX-License-Identifier: MIT
#include "core/DeviceLink.h"

#include "core/LinkStatus.h"
#include "core/Messages.h"
#include "core/WireRecorder.h"
#include "core/sinks/Sinks.h"
#include "log/Log.h"
#include "posix/SystemResult.h"
#include "protocol/DeviceProtocol.h"
#include "serial/SerialPort.h"
#include "serial/SerialPortList.h"
#include "text/PrintableText.h"

#include <algorithm>
#include <string>
#include <system_error>

namespace pexa {

namespace {
constexpr const char* kPortTypeLabel = "IOModemSerialStream";
} // namespace

DeviceLink::DeviceLink(std::chrono::duration<double> readTimeout, Messages& messages,
                       LinkStatus& status, HolderWatch::Scan scanHolders, OpenDiagnosis diagnosis)
    : m_readTimeout(readTimeout), m_messages(messages), m_status(status), m_line(messages, status),
      m_holders(messages, status, std::move(scanHolders)),
      m_openCauses(messages, std::move(diagnosis))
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

posix::SystemResult DeviceLink::open()
{
    const std::string path = m_devicePath;
    if (holdsLivePort() && m_port->path() == path)
        return posix::SystemResult::success();
    drop();

    hold(std::make_shared<SerialPort>(path, path, kPortTypeLabel, m_readTimeout));
    m_messages.attemptingToOpen();
    if (const posix::SystemResult opened = m_port->open(); !opened.succeeded()) {
        const std::error_code& error = opened.error();
        m_messages.couldNotOpen(path, error.message());
        OpenFinding finding = m_openCauses.failed(path, error);
        hold(nullptr);
        m_status.openFailed(path, error.message(), std::move(finding));
        return opened;
    }
    m_openCauses.opened();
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
    LineDiagnostics::Findings found = m_line.opened(*m_port);
    m_status.held(path, speed, std::move(found.notRaw));
    if (found.adapterLatency)
        m_status.adapterLatencyRead(*found.adapterLatency);
    m_holders.opened(*m_port);
    if (m_everyLineFast)
        makeLineFast();
    return posix::SystemResult::success();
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

void DeviceLink::pollEnded(bool wholeFrame)
{
    if (m_port && m_port->isOpen())
        m_holders.pollEnded(*m_port, wholeFrame);
}

posix::SystemResult DeviceLink::openStep()
{
    return holdsLivePort() ? posix::SystemResult::success() : open();
}

void DeviceLink::noteHangUp()
{
    if (m_port && m_port->hasHungUp())
        m_status.hungUp();
}

void DeviceLink::makeLineRaw()
{
    if (m_port && m_port->isOpen())
        m_line.makeRaw(*m_port);
}

void DeviceLink::makeLineFast()
{
    if (m_port && m_port->isOpen())
        m_line.makeFast(*m_port);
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
