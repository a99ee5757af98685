// SPDX-License-Identifier: MIT
#include "AppController.h"

#include "PexaView.h"
#include "platform/Clock.h"
#include "platform/Controls.h"
#include "platform/NotificationCenter.h"
#include "platform/Timer.h"
#include "serial/DeviceProtocol.h"
#include "serial/LineSettings.h"
#include "serial/SerialPort.h"
#include "serial/SerialPortList.h"

#include <chrono>
#include <grp.h>
#include <sys/stat.h>

namespace pexa {

namespace {
// The path the device field starts with; initPort() reads the field, not this constant, so
// whatever the user types replaces it.
constexpr const char* kDefaultDevicePath = "/dev/cu.usbserial-A9005aSo";
constexpr const char* kDefaultCommand = "ati";
constexpr const char* kPortTypeLabel = "IOModemSerialStream";
constexpr unsigned kBaudRate = 57600;
constexpr auto kPollInterval = std::chrono::milliseconds(50);
// dump() divides its count by a literal 10 to get a rate per second, so this length and that
// divisor must be changed together.
constexpr double kMeterWindowSeconds = 10.0;

QString fromUtf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// UTF-8 of text, with U+FFFD for every lone surrogate (Qt would send '?').
std::string utf8WithReplacement(QString text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A high surrogate followed by a low one is a valid pair, and both are stepped over. The
        // bound is tested before text[i + 1] is read, so a high surrogate at the very end counts
        // as lone and is replaced.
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
    // The struct keyword is needed because stat also names the function called below.
    struct stat info
    {
    };
    if (::stat(path.c_str(), &info) != 0)
        return {};
    // A group id with no entry in the group database gives null, and the id itself is returned as
    // text, such as "987". An empty result means only that the node could not be examined.
    const group* owner = ::getgrgid(info.st_gid);
    return owner ? owner->gr_name : std::to_string(info.st_gid);
}
} // namespace

AppServices AppServices::system()
{
    return {Clock::system(), SerialPortList::shared(), NotificationCenter::defaultCenter()};
}

AppController::AppController(AppServices services) : m_services(services) {}

AppController::~AppController()
{
    // The observers and the timer's tick all capture this, so both are cut off before the port is
    // closed and the members go.
    m_services.notificationCenter.removeObserver(this);
    if (timer)
        timer->invalidate();
    dropPort();
}

void AppController::awakeFromNib()
{
    deviceTextField->setStringValue(QString::fromLatin1(kDefaultDevicePath));
    inputTextField->setStringValue(QString::fromLatin1(kDefaultCommand));
    auto& center = m_services.notificationCenter;
    center.addObserver(this, SerialPortList::kPortsAddedNotification,
                       [this](const Notification& n) { didAddPorts(n); });
    center.addObserver(this, SerialPortList::kPortsRemovedNotification,
                       [this](const Notification& n) { didRemovePorts(n); });
    // Started only after both observers are registered, so that a change announced from here on
    // reaches them.
    m_services.portList.start();
    DataIn.clear();
    // The cast drops the fraction of a second: a reading of 100.7 is kept as 100, and the window
    // in dump() ends once the clock reads 110.
    mytimestamp = static_cast<std::int32_t>(m_services.clock.now());
    framecounter = 0;
}

// After the swap the by-value parameter holds the old handle and releases it on return. If that
// was the last reference, the port is destroyed while m_port already has its new value.
void AppController::setPort(std::shared_ptr<SerialPort> newPort)
{
    if (newPort == m_port)
        return;
    // Take the new handle before giving up the old one.
    std::swap(m_port, newPort);
}

// Closes the port explicitly, because setPort() only gives up this object's reference and another
// owner could keep the port alive.
void AppController::dropPort()
{
    if (m_port)
        m_port->close();
    setPort(nullptr);
}

// Makes the path in the device field the held port. A port already held under that path is kept;
// otherwise the old one is closed and a new one opened, and a failed open leaves m_port null.
void AppController::initPort()
{
    // A handle whose line hung up is useless: drop it, so the same path can
    // be opened again once the device is back.
    if (m_port && m_port->hasHungUp())
        dropPort();

    const QString fieldText = deviceTextField->stringValue();
    const std::string path = fieldText.toStdString();
    if (m_port && m_port->path() == path)
        return;
    // The former device is given up before the new one is tried, so after a failed open neither is
    // held.
    dropPort();

    setPort(std::make_shared<SerialPort>(path, path, kPortTypeLabel));
    appendAndShow(QStringLiteral("attempting to open port\r"));
    const std::error_code error = m_port->open();
    if (error) {
        outputTextView->insertText(QStringLiteral("couldn't open port for device "));
        outputTextView->insertText(fieldText);
        appendAndShow(QStringLiteral("\r"));
        reportOpenFailure(path, error);
        // Nothing was opened, so there is nothing to close; a null m_port is what openStep() takes
        // as no device.
        setPort(nullptr);
        return;
    }
    // Both results are stored before they are tested, so the settings are committed even when
    // setSpeed() fails. If either fails, the port stays open and only a message tells of it.
    const bool speedSet = m_port->setSpeed(kBaudRate);
    const bool committed = m_port->commitSettings();
    appendAndShow(QStringLiteral("port opened\r"));
    if (!speedSet || !committed) {
        appendAndShow(
            QStringLiteral("couldn't set %1 baud on device %2\r").arg(kBaudRate).arg(fieldText));
    }
    reportLineSettings(*m_port);
}

void AppController::reportOpenFailure(const std::string& path, const std::error_code& error)
{
    QString reason = QStringLiteral("reason: %1").arg(fromUtf8(error.message()));
    // The comparison with std::errc goes by meaning, so a system error code for refused access
    // matches as well as a generic one.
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
    // The two-argument arg() fills both places in one pass, so a "%2" that happened to be in the
    // first text would stay as it is.
    appendAndShow(QStringLiteral("warning: the line is not raw (%1), frames may be corrupted; "
                                 "fix with: stty -F %2 raw -echo\r")
                      .arg(names.join(QLatin1Char(' ')), path));
}

void AppController::chooseDevice()
{
    initPort();
}

// Gives dump(), get() and send() a usable port, opening one if none is held or the line hung up. A
// port in good order is kept even if the field now names another path; chooseDevice() switches to
// that. While the device cannot be opened, each timer tick tries again.
bool AppController::openStep()
{
    if (!m_port || m_port->hasHungUp())
        initPort();
    return m_port && m_port->isOpen();
}

void AppController::dump()
{
    // Counts calls, not frames received: it comes before the port is tested, so a tick without a
    // device counts too. With 200 calls in the window the meter shows 20.
    ++framecounter;
    if (m_services.clock.now() - mytimestamp >= kMeterWindowSeconds) {
        myText3->setFloatValue(static_cast<float>(framecounter) / 10.0f);
        framecounter = 0;
        mytimestamp = static_cast<std::int32_t>(m_services.clock.now());
    }
    if (!openStep())
        return;

    SerialPort& device = *m_port;
    // No reply becomes an empty vector, which fails the size test below. Only a whole frame
    // reaches the view; otherwise the view keeps its last picture, and a short frame stays in
    // DataIn until the next request overwrites it.
    DataIn = requestFrame(device).value_or(std::vector<std::uint8_t>{});
    if (DataIn.size() == protocol::kFrameSize) {
        myView->addValue(DataIn);
        DataIn.clear();
    }

    // A register read that gives nothing leaves its control as it was.
    if (const auto bits = readRegister(device, protocol::kButtons)) {
        // Each button has one bit of the register: 0x84 highlights myBut1 and myBut2 and clears
        // myBut3.
        myBut1->highlight(*bits & 0x80);
        myBut2->highlight(*bits & 0x04);
        myBut3->highlight(*bits & 0x10);
    }
    const auto asSigned = [](std::uint8_t byte) {
        return static_cast<int>(static_cast<std::int8_t>(byte));
    };
    // The signed byte is shifted into 0 to 255 for the slider: 0x80 is -128 and gives 0, 0x00
    // gives 128, and 0x7F gives 255.
    if (const auto x = readRegister(device, protocol::kXSlider))
        myXSlider->setIntValue(asSigned(*x) + 128);
    if (const auto y = readRegister(device, protocol::kYSlider))
        myYSlider->setIntValue(asSigned(*y) + 128);
    if (const auto level = readRegister(device, protocol::kXLevel))
        myXLevel->setIntValue(*level);
    if (const auto level = readRegister(device, protocol::kYLevel))
        myYLevel->setIntValue(asSigned(*level));
    const auto low = readRegister(device, protocol::kZLow);
    const auto high = readRegister(device, protocol::kZHigh);
    // The two bytes form one unsigned number, low byte first: low 0x34 and high 0x12 give 52 + 256
    // * 18 = 4660. With either half missing the control is left alone, so halves of different
    // polls never mix.
    if (low && high)
        myZLevel->setIntValue(*low + 256 * *high);
}

// The two registers are read independently: if one gives nothing, its field keeps its old value
// and the other is still updated.
void AppController::get()
{
    if (!openStep())
        return;
    SerialPort& device = *m_port;
    if (const auto value = readRegister(device, protocol::kIdent0))
        myText1->setIntValue(*value);
    if (const auto value = readRegister(device, protocol::kIdent1))
        myText2->setIntValue(*value);
}

void AppController::run()
{
    // A timer still running when Run is turned on again would tick on with
    // nothing left to stop it: stop it first.
    if (timer)
        timer->invalidate();
    // The tick captures this, which is why the destructor invalidates the timer. With the button
    // in another state, no timer runs after the stop above.
    if (myButRun->state() == 1)
        timer = Timer::scheduledTimer(kPollInterval, [this] { dump(); });
}

void AppController::send()
{
    // The carriage return is added even to an empty field, which therefore sends a lone carriage
    // return.
    const QString line = inputTextField->stringValue() + QLatin1Char('\r');
    if (!openStep())
        return;
    m_port->write(utf8WithReplacement(line));
}

void AppController::listDevices()
{
    for (const auto& entry : m_services.portList.availablePorts()) {
        outputTextView->insertText(fromUtf8(entry->name()) + QLatin1Char(':') +
                                   fromUtf8(entry->path()) + QLatin1Char('\r'));
    }
    outputTextView->setNeedsDisplay(true);
}

void AppController::didAddPorts(const Notification& notification)
{
    // Only reports the change; a device that comes back is opened by the next openStep() or
    // chooseDevice().
    reportPortsChange("didAddPorts:", notification);
}

void AppController::didRemovePorts(const Notification& notification)
{
    reportPortsChange("didRemovePorts:", notification);
    // A handle on a device that has gone can never work again; drop it so
    // the path opens afresh once the device is back.
    const auto* change = std::any_cast<SerialPortsChange>(&notification.userInfo);
    // The pointer form of any_cast gives null for a payload of another type instead of throwing.
    if (!m_port || !change)
        return;
    for (const auto& removed : change->ports) {
        // The held path may be a link while the removed entry names the node itself, so both forms
        // are compared.
        if (removed->path() == m_port->path() || removed->path() == m_port->resolvedPath()) {
            dropPort();
            // dropPort() has made m_port null, so another turn of the loop would dereference null.
            return;
        }
    }
}

// Writes the title, then the key and the entries, for example "didAddPorts:", "key:" and "  entry"
// on three lines. A payload of another type leaves just the title and an empty line.
void AppController::reportPortsChange(const char* title, const Notification& notification)
{
    outputTextView->insertText(QString::fromLatin1(title) + QLatin1Char('\r'));
    // The payload: its key on one line, then one entry description a line.
    if (const auto* change = std::any_cast<SerialPortsChange>(&notification.userInfo)) {
        QString payload = fromUtf8(change->key) + QLatin1Char(':');
        for (const auto& entry : change->ports)
            payload += QStringLiteral("\r  ") + fromUtf8(entry->description());
        outputTextView->insertText(payload);
    }
    outputTextView->insertText(QStringLiteral("\r"));
    outputTextView->setNeedsDisplay(true);
}

// Draws at once instead of waiting for the event loop, so that a message such as "attempting to
// open port" is visible while the call after it blocks.
void AppController::appendAndShow(const QString& text)
{
    outputTextView->insertText(text);
    outputTextView->setNeedsDisplay(true);
    outputTextView->displayIfNeeded();
}

} // namespace pexa
