// SPDX-License-Identifier: MIT
#include "controller/AppController.h"

#include "log/Log.h"
#include "platform/Clock.h"
#include "platform/Timer.h"
#include "posix/QuitRequest.h"
#include "serial/DeviceExchange.h"
#include "serial/LineSettings.h"
#include "serial/SerialPort.h"
#include "serial/SerialPortList.h"
#include "serial/TtyDetails.h"
#include "view/PexaView.h"
#include "widgets/Controls.h"

#include <algorithm>
#include <chrono>
#include <grp.h>
#include <sys/stat.h>

namespace pexa {

namespace {
constexpr const char* kDefaultDevicePath = "/dev/cu.usbserial-A9005aSo";
constexpr const char* kDefaultCommand = "ati";
constexpr const char* kPortTypeLabel = "IOModemSerialStream";
constexpr unsigned kBaudRate = 57600;
constexpr auto kPollInterval = std::chrono::milliseconds(50);
constexpr double kMeterWindowSeconds = 10.0;
// A slider runs from 0 to 255: a signed register byte's 0 sits mid-way.
constexpr int kSliderMiddle = 128;
// Z is the 16-bit value of its high and low register bytes.
constexpr int kZHighByteWeight = 256;

QString fromUtf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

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

AppController::AppController(AppServices services) : m_services(services) {}

AppController::~AppController()
{
    for (const auto& subscription : m_subscriptions)
        QObject::disconnect(subscription);
    if (m_pollTimer)
        m_pollTimer->stop();
    dropPort();
}

void AppController::start()
{
    deviceTextField->setText(QString::fromLatin1(kDefaultDevicePath));
    inputTextField->setText(QString::fromLatin1(kDefaultCommand));
    auto& list = m_services.portList;
    m_subscriptions.push_back(
        QObject::connect(&list, &SerialPortList::portsAdded,
                         [this](const SerialPortsChange& change) { didAddPorts(change); }));
    m_subscriptions.push_back(
        QObject::connect(&list, &SerialPortList::portsRemoved,
                         [this](const SerialPortsChange& change) { didRemovePorts(change); }));
    list.start();
    m_frameBytes.clear();
    m_meterWindowStart = static_cast<std::int32_t>(m_services.clock.now());
    m_meterCount = 0;
}

void AppController::setPort(std::shared_ptr<SerialPort> newPort)
{
    if (newPort == m_port)
        return;
    // Take the new handle before giving up the old one.
    std::swap(m_port, newPort);
}

// A handle whose line hung up can never work again: it counts as none, so
// the next open step lets it go and the same path opens afresh once the
// device is back.
bool AppController::holdsLivePort() const
{
    return m_port && !m_port->hasHungUp();
}

void AppController::dropPort()
{
    if (!m_port)
        return;
    m_port->close();
    setPort(nullptr);
    m_linkStatus.released();
}

void AppController::openPort()
{
    const QString fieldText = deviceTextField->text();
    const std::string path = fieldText.toStdString();
    if (holdsLivePort() && m_port->path() == path)
        return;
    dropPort();

    setPort(std::make_shared<SerialPort>(path, path, kPortTypeLabel, m_services.readTimeout));
    appendAndShow(QStringLiteral("attempting to open port\r"));
    const posix::SystemResult opened = m_port->open();
    if (!opened.succeeded()) {
        const std::error_code& error = opened.error();
        outputTextView->append(QStringLiteral("couldn't open port for device "));
        outputTextView->append(fieldText);
        appendAndShow(QStringLiteral("\r"));
        reportOpenFailure(path, error);
        setPort(nullptr);
        m_linkStatus.openFailed(path, error.message());
        return;
    }
    const bool speedSet = m_port->setSpeed(kBaudRate).succeeded();
    const posix::SystemResult committed = m_port->commitSettings();
    appendAndShow(QStringLiteral("port opened\r"));
    if (!speedSet || !committed.succeeded()) {
        appendAndShow(
            QStringLiteral("couldn't set %1 baud on device %2\r").arg(kBaudRate).arg(fieldText));
        logLine("couldn't set %u baud on device %s: %s", kBaudRate, path.c_str(),
                committed.error().message().c_str());
    }
    reportLineSettings(*m_port);
    reportAdapterLatency(*m_port);
    m_linkStatus.held(path, speedSet && committed.succeeded() ? kBaudRate : 0,
                      nonRawSettings(m_port->settingsAtOpen()));
}

void AppController::reportOpenFailure(const std::string& path, const std::error_code& error)
{
    QString reason = QStringLiteral("reason: %1").arg(fromUtf8(error.message()));
    if (error == std::errc::permission_denied) {
        const std::string group = owningGroup(path);
        if (!group.empty())
            reason +=
                QStringLiteral(
                    "; add your user to the group %1, which owns the device, and log in again")
                    .arg(fromUtf8(group));
    }
    appendAndShow(reason + QLatin1Char('\r'));
}

void AppController::reportLineSettings(const SerialPort& opened)
{
    // The line keeps every setting it had except the speed. Line editing,
    // echo or translation would corrupt binary frames, so say so.
    const auto found = nonRawSettings(opened.settingsAtOpen());
    if (found.empty())
        return;
    QStringList names;
    for (const auto& name : found)
        names << fromUtf8(name);
    const QString path = fromUtf8(opened.path());
    appendAndShow(QStringLiteral("warning: the line is not raw (%1), frames may be corrupted; "
                                 "fix with: stty -F %2 raw -echo\r")
                      .arg(names.join(QLatin1Char(' ')), path));
}

void AppController::reportAdapterLatency(const SerialPort& opened)
{
    const std::string node = opened.resolvedPath().empty() ? opened.path() : opened.resolvedPath();
    const auto latency = ftdiLatency(node);
    if (!latency || latency->milliseconds <= 1)
        return;
    const QString port = fromUtf8(latency->usbSerialPort);
    appendAndShow(
        QStringLiteral("warning: the FTDI adapter holds replies for %1 ms (latency_timer), "
                       "so polls will be slow; lower it with: setserial /dev/%2 "
                       "low_latency, or: echo 1 | sudo tee "
                       "/sys/bus/usb-serial/devices/%2/latency_timer\r")
            .arg(latency->milliseconds)
            .arg(port));
}

void AppController::chooseDevice()
{
    openPort();
}

bool AppController::openStep()
{
    if (!holdsLivePort())
        openPort();
    return m_port && m_port->isOpen();
}

void AppController::poll()
{
    // A tick that comes after a quit request, while the event loop winds
    // down, starts no poll, and none follows it.
    if (posix::quitRequested()) {
        if (m_pollTimer)
            m_pollTimer->stop();
        return;
    }
    ++m_meterCount;
    if (m_services.clock.now() - m_meterWindowStart >= kMeterWindowSeconds) {
        pollRateField->setOneDecimal(static_cast<float>(m_meterCount) /
                                     static_cast<float>(kMeterWindowSeconds));
        m_meterCount = 0;
        m_meterWindowStart = static_cast<std::int32_t>(m_services.clock.now());
    }
    if (!openStep())
        return;

    SerialPort& device = *m_port;
    LinkHealth& health = m_linkStatus.pollHealth();
    health.pollStarted();
    FrameReply frame = requestFrame(device);
    bool outOfStep = frame.outOfStep;
    m_frameBytes = std::move(frame.bytes).value_or(std::vector<std::uint8_t>{});
    health.frameRead(m_frameBytes.size(), frame.ending);
    if (m_frameBytes.size() == protocol::kFrameSize) {
        frameView->showFrame(m_frameBytes);
        m_frameBytes.clear();
        m_linkStatus.wholeFrameRead();
    }

    const auto read = [&](std::uint8_t reg) {
        const RegisterReply reply = readRegister(device, reg);
        health.registerRead(reply.ending);
        outOfStep = outOfStep || reply.outOfStep;
        return reply.value;
    };
    // A register read that gives nothing leaves its control as it was.
    if (const auto bits = read(protocol::kButtons)) {
        button1Lamp->setLit((*bits & protocol::kButton1Bit) != 0);
        button2Lamp->setLit((*bits & protocol::kButton2Bit) != 0);
        button3Lamp->setLit((*bits & protocol::kButton3Bit) != 0);
    }
    const auto asSigned = [](std::uint8_t byte) {
        return static_cast<int>(static_cast<std::int8_t>(byte));
    };
    if (const auto x = read(protocol::kXSlider))
        xSlider->setValue(asSigned(*x) + kSliderMiddle);
    if (const auto y = read(protocol::kYSlider))
        ySlider->setValue(asSigned(*y) + kSliderMiddle);
    if (const auto level = read(protocol::kXLevel))
        xLevel->setValue(*level);
    if (const auto level = read(protocol::kYLevel))
        yLevel->setValue(asSigned(*level));
    const auto low = read(protocol::kZLow);
    const auto high = read(protocol::kZHigh);
    if (low && high)
        zLevel->setValue(*low + kZHighByteWeight * *high);
    // Bytes still waiting once every reply was read are replies to come or
    // bytes never asked for: either way the next reads take them in the
    // place of their own replies.
    outOfStep = outOfStep || device.bytesWaiting() > 0;
    m_linkStatus.pollFinished(outOfStep);
    noteHangUp();
}

// Shown at once, though the handle is let go only by the next open step.
void AppController::noteHangUp()
{
    if (m_port && m_port->hasHungUp())
        m_linkStatus.hungUp();
}

void AppController::makeLineRaw()
{
    if (!m_port || !m_port->isOpen() || nonRawSettings(m_port->workingSettings()).empty())
        return;
    const QString path = fromUtf8(m_port->path());
    if (const auto applied = m_port->applySettings(rawSettings(m_port->workingSettings()));
        !applied.succeeded()) {
        appendAndShow(QStringLiteral("couldn't make the line raw on device %1: %2\r")
                          .arg(path, fromUtf8(applied.error().message())));
        return;
    }
    m_linkStatus.lineSettingsChanged(nonRawSettings(m_port->workingSettings()));
    appendAndShow(QStringLiteral("line made raw on device %1 (as stty raw -echo), "
                                 "its settings found at open come back when it is let go\r")
                      .arg(path));
}

void AppController::get()
{
    if (!openStep())
        return;
    SerialPort& device = *m_port;
    if (const auto value = readRegister(device, protocol::kIdent0).value)
        ident0Field->setValue(*value);
    if (const auto value = readRegister(device, protocol::kIdent1).value)
        ident1Field->setValue(*value);
    noteHangUp();
}

void AppController::run()
{
    // A timer still running when Run is turned on again would tick on with
    // nothing left to stop it: stop it first.
    if (m_pollTimer)
        m_pollTimer->stop();
    if (runButton->isOn())
        m_pollTimer = Timer::repeating(kPollInterval, [this] { poll(); });
}

void AppController::send()
{
    const QString line = inputTextField->text() + QLatin1Char('\r');
    if (!openStep())
        return;
    const std::string bytes = utf8WithReplacement(line);
    // The line gets one time-out to take the text; the rest is dropped.
    const WriteResult result = m_port->write(bytes);
    if (result.written < bytes.size()) {
        // A line that merely took nothing more in time has no reason to give.
        const QString reason = result.ending == IoEnding::TimedOut
                                   ? QString()
                                   : QStringLiteral(": ") + fromUtf8(result.error.message());
        appendAndShow(
            QStringLiteral("couldn't send the whole line: %1 of its %2 bytes went out%3\r")
                .arg(result.written)
                .arg(bytes.size())
                .arg(reason));
    }
    noteHangUp();
}

void AppController::listDevices() const
{
    for (const auto& entry : m_services.portList.availablePorts()) {
        outputTextView->append(fromUtf8(entry->name()) + QLatin1Char(':') +
                               fromUtf8(entry->path()) + QLatin1Char('\r'));
    }
    outputTextView->markForRedraw();
}

void AppController::didAddPorts(const SerialPortsChange& change)
{
    reportPortsChange("didAddPorts:", change);
}

void AppController::didRemovePorts(const SerialPortsChange& change)
{
    reportPortsChange("didRemovePorts:", change);
    const auto isHeld = [this](const std::shared_ptr<SerialPort>& removed) {
        return removed->path() == m_port->path() || removed->path() == m_port->resolvedPath();
    };
    if (m_port && std::ranges::any_of(change.ports, isHeld))
        dropPort();
}

void AppController::reportPortsChange(const char* title, const SerialPortsChange& change) const
{
    outputTextView->append(QString::fromLatin1(title) + QLatin1Char('\r'));
    // The payload: its key on one line, then one entry description a line.
    QString payload = fromUtf8(change.key) + QLatin1Char(':');
    for (const auto& entry : change.ports)
        payload += QStringLiteral("\r  ") + fromUtf8(entry->description());
    outputTextView->append(payload);
    outputTextView->append(QStringLiteral("\r"));
    outputTextView->markForRedraw();
}

void AppController::appendAndShow(const QString& text) const
{
    outputTextView->append(text);
    outputTextView->markForRedraw();
    outputTextView->redrawIfMarked();
}

} // namespace pexa
