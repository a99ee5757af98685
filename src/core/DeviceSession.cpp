// SPDX-License-Identifier: MIT
#include "core/DeviceSession.h"

#include "core/sinks/Sinks.h"
#include "posix/QuitRequest.h"
#include "serial/DeviceExchange.h"
#include "serial/SerialPort.h"
#include "serial/SerialPortList.h"

#include <algorithm>

namespace pexa {

namespace {
// UTF-8 of text, with U+FFFD for every lone surrogate (Qt would send '?').
std::string utf8WithReplacement(QString text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        else if (text[i].isSurrogate())
            text[i] = QChar::ReplacementCharacter;
    }
    return text.toStdString();
}
} // namespace

DeviceSession::DeviceSession(AppServices services, const FrontEnd& frontEnd)
    : m_services(services), m_frontEnd(frontEnd), m_messages(frontEnd.console),
      m_recording(m_messages,
                  [this](WireRecorder* recorder) {
                      m_link.record(recorder);
                      m_poller.record(recorder);
                  }),
      m_link(frontEnd.devicePath, services.readTimeout, m_messages, m_status),
      m_poller(services.clock, m_link, m_status, frontEnd.poll, services.pollListener)
{
    m_status.changed = [this] { m_frontEnd.linkStatus.show(m_status); };
}

// The link is let go after this, once the front end no longer listens;
// its close is the recording's last line.
DeviceSession::~DeviceSession()
{
    m_status.changed = nullptr;
    for (const auto& subscription : m_subscriptions)
        QObject::disconnect(subscription);
}

void DeviceSession::start()
{
    auto& list = m_services.portList;
    m_subscriptions.push_back(
        QObject::connect(&list, &SerialPortList::portsAdded,
                         [this](const SerialPortsChange& change) { portsAdded(change); }));
    m_subscriptions.push_back(
        QObject::connect(&list, &SerialPortList::portsRemoved,
                         [this](const SerialPortsChange& change) { portsRemoved(change); }));
    list.start();
    m_poller.startMeter();
    m_frontEnd.linkStatus.show(m_status);
}

void DeviceSession::chooseDevice()
{
    m_link.open();
}

void DeviceSession::poll()
{
    m_poller.poll();
}

void DeviceSession::run(bool on)
{
    m_poller.run(on);
}

void DeviceSession::makeLineRaw()
{
    m_link.makeLineRaw();
}

void DeviceSession::makeLineFast()
{
    m_link.makeLineFast();
}

void DeviceSession::makeEveryLineFast()
{
    m_link.makeEveryLineFast();
}

std::optional<IdentRecord> DeviceSession::get()
{
    SerialPort* device = m_link.openStep();
    if (!device)
        return std::nullopt;
    const auto read = [device](std::uint8_t reg, ValueSink& sink) -> RegisterReading {
        const RegisterReply reply = readRegister(*device, reg);
        if (reply.value)
            sink.setValue(*reply.value);
        return {.reg = reg, .value = reply.value, .ending = reply.ending, .timing = reply.timing};
    };
    IdentRecord record{.registers = {read(protocol::kIdent0, m_frontEnd.ident0),
                                     read(protocol::kIdent1, m_frontEnd.ident1)}};
    record.cutShort = posix::quitRequested() &&
                      !std::ranges::all_of(record.registers, [](const RegisterReading& reading) {
                          return reading.ending == IoEnding::Complete;
                      });
    m_link.noteHangUp();
    return record;
}

void DeviceSession::send()
{
    const QString line = m_frontEnd.command.text() + QLatin1Char('\r');
    SerialPort* device = m_link.openStep();
    if (!device)
        return;
    const std::string bytes = utf8WithReplacement(line);
    // The line gets one time-out to take the text; the rest is dropped.
    const WriteResult result = device->write(bytes);
    if (result.written < bytes.size()) {
        // A line that merely took nothing more in time has no reason to give.
        m_messages.sentInPart(result.written, bytes.size(),
                              result.ending == IoEnding::TimedOut ? std::string()
                                                                  : result.error.message());
    }
    m_link.noteHangUp();
}

void DeviceSession::listDevices()
{
    for (const auto& entry : m_services.portList.availablePorts())
        m_messages.listedPort(entry->name(), entry->path());
    m_messages.listEnded();
}

void DeviceSession::portsAdded(const SerialPortsChange& change)
{
    m_messages.portsAdded(change);
}

void DeviceSession::portsRemoved(const SerialPortsChange& change)
{
    m_messages.portsRemoved(change);
    m_link.dropIfRemoved(change);
}

} // namespace pexa
