// SPDX-License-Identifier: MIT
#include "core/DeviceSession.h"

#include "core/PollHistory.h"
#include "core/sinks/Sinks.h"
#include "posix/QuitRequest.h"
#include "serial/DeviceExchange.h"
#include "serial/SerialPort.h"
#include "serial/SerialPortList.h"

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

std::vector<PollListener*> listenersOf(const AppServices& services)
{
    std::vector<PollListener*> listeners;
    for (PollListener* listener :
         {static_cast<PollListener*>(services.history), services.pollListener}) {
        if (listener)
            listeners.push_back(listener);
    }
    return listeners;
}
} // namespace

DeviceSession::DeviceSession(AppServices services, const FrontEnd& frontEnd)
    : m_services(services), m_frontEnd(frontEnd), m_messages(frontEnd.console),
      m_linkEvents(services.history),
      m_recording(m_messages,
                  [this](WireRecorder* recorder) {
                      m_link.record(recorder);
                      m_poller.record(recorder);
                      m_linkEvents.recordingSet(recorder != nullptr);
                  }),
      m_link(services.readTimeout, m_messages, m_status),
      m_poller(services.clock, m_link, m_status, frontEnd.poll, listenersOf(services))
{
    m_status.changed = [this] {
        m_linkEvents.statusChanged(m_status);
        m_frontEnd.linkStatus.show(m_status);
    };
}

// The link is let go after this, once the front end no longer listens;
// its close is the recording's last line.
DeviceSession::~DeviceSession()
{
    m_status.changed = nullptr;
    for (const auto& subscription : m_subscriptions)
        QObject::disconnect(subscription);
}

// To be called once: a second call would subscribe again, and each device change would then be
// reported twice.
void DeviceSession::start()
{
    auto& list = m_services.portList;
    m_subscriptions.push_back(
        QObject::connect(&list, &SerialPortList::portsAdded,
                         [this](const SerialPortsChange& change) { portsAdded(change); }));
    m_subscriptions.push_back(
        QObject::connect(&list, &SerialPortList::portsRemoved,
                         [this](const SerialPortsChange& change) { portsRemoved(change); }));
    // Started after both subscriptions, so a report made while it starts is not missed.
    list.start();
    m_poller.startMeter();
    // The status callback runs only on a change, so the first picture has to be shown by hand.
    m_frontEnd.linkStatus.show(m_status);
}

posix::SystemResult DeviceSession::open(std::string path)
{
    m_link.choose(std::move(path));
    return m_link.open();
}

void DeviceSession::poll()
{
    m_poller.poll();
}

void DeviceSession::run(bool on)
{
    m_poller.run(on);
    m_linkEvents.runSet(on);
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

GetResult DeviceSession::get()
{
    GetResult result{.opened = m_link.openStep(), .record = {}};
    if (!result.opened.succeeded())
        return result;
    SerialPort& device = m_link.device();
    const auto read = [&device](std::uint8_t reg) {
        return RegisterReading::of(reg, readRegister(device, reg));
    };
    IdentRecord& record = result.record;
    record.registers = {read(protocol::kIdent0), read(protocol::kIdent1)};
    record.cutShort = posix::quitRequested() && !everyReadComplete(record.registers);
    m_link.noteHangUp();
    return result;
}

SendResult DeviceSession::send(const QString& text)
{
    SendResult result{.opened = m_link.openStep(), .whole = 0, .taken = {}};
    if (!result.opened.succeeded())
        return result;
    const std::string bytes = utf8WithReplacement(text + QLatin1Char('\r'));
    result.whole = bytes.size();
    // The line gets one time-out to take the text; the rest is dropped.
    result.taken = m_link.device().write(bytes);
    if (result.taken.written < bytes.size()) {
        // A line that merely took nothing more in time has no reason to give.
        m_messages.sentInPart(result.taken.written, bytes.size(),
                              result.taken.ending == IoEnding::TimedOut
                                  ? std::string()
                                  : result.taken.error.message());
    }
    m_link.noteHangUp();
    return result;
}

void DeviceSession::listDevices()
{
    for (const auto& entry : m_services.portList.availablePorts())
        m_messages.listedPort(entry->name(), entry->path());
}

void DeviceSession::portsAdded(const SerialPortsChange& change)
{
    m_messages.portsAdded(change);
}

void DeviceSession::portsRemoved(const SerialPortsChange& change)
{
    m_messages.portsRemoved(change);
    // Every removal is told in the console, but the handle goes only if the change holds its
    // device.
    m_link.dropIfRemoved(change);
}

} // namespace pexa
