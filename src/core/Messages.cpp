// SPDX-License-Identifier: MIT
#include "core/Messages.h"

#include "core/sinks/Sinks.h"
#include "serial/SerialPort.h"
#include "serial/SerialPortList.h"
#include "text/PrintableText.h"

#include <QStringList>

namespace pexa {

namespace {
QString fromUtf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Outside text (a path, a name a driver or udev gives, what a program calls
// itself) as a console line can hold it: it can neither forge another line
// nor steer a terminal that shows pexa-capture's standard error.
QString shown(const std::string& outside)
{
    return fromUtf8(text::printable(outside));
}

// A path inside a command the operator is told to run, ready to paste.
QString forShell(const std::string& path)
{
    return fromUtf8(text::shellQuoted(path));
}
} // namespace

void Messages::attemptingToOpen()
{
    appendAndShow(QStringLiteral("attempting to open port\r"));
}

void Messages::portOpened()
{
    appendAndShow(QStringLiteral("port opened\r"));
}

void Messages::couldNotOpen(const std::string& path, const std::string& reason,
                            const std::string& group)
{
    m_console.append(QStringLiteral("couldn't open port for device "));
    m_console.append(shown(path));
    appendAndShow(QStringLiteral("\r"));
    QString text = QStringLiteral("reason: %1").arg(shown(reason));
    if (!group.empty())
        text += QStringLiteral(
                    "; add your user to the group %1, which owns the device, and log in again")
                    .arg(shown(group));
    appendAndShow(text + QLatin1Char('\r'));
}

void Messages::couldNotSetSpeed(unsigned baudRate, const std::string& path)
{
    appendAndShow(QStringLiteral("couldn't set %1 baud on device %2\r")
                      .arg(QString::number(baudRate), shown(path)));
}

void Messages::lineNotRaw(const std::vector<std::string>& settings, const std::string& path)
{
    QStringList names;
    for (const auto& name : settings)
        names << shown(name);
    appendAndShow(QStringLiteral("warning: the line is not raw (%1), frames may be corrupted; "
                                 "fix with: stty -F %2 raw -echo\r")
                      .arg(names.join(QLatin1Char(' ')), forShell(path)));
}

void Messages::adapterHoldsReplies(int milliseconds, const std::string& usbSerialPort)
{
    appendAndShow(
        QStringLiteral("warning: the FTDI adapter holds replies for %1 ms (latency_timer), "
                       "so polls will be slow; lower it with: setserial %2 "
                       "low_latency, or: echo 1 | sudo tee %3\r")
            .arg(QString::number(milliseconds), forShell("/dev/" + usbSerialPort),
                 forShell("/sys/bus/usb-serial/devices/" + usbSerialPort + "/latency_timer")));
}

void Messages::lineMadeRaw(const std::string& path)
{
    appendAndShow(QStringLiteral("line made raw on device %1 (as stty raw -echo), "
                                 "its settings found at open come back when it is let go\r")
                      .arg(shown(path)));
}

void Messages::couldNotMakeLineRaw(const std::string& path, const std::string& reason)
{
    appendAndShow(QStringLiteral("couldn't make the line raw on device %1: %2\r")
                      .arg(shown(path), shown(reason)));
}

void Messages::lineMadeFast(const std::string& path, int before, std::optional<int> after)
{
    const QString now = after ? QString::number(*after) : QStringLiteral("?");
    appendAndShow(QStringLiteral("line made fast on device %1: latency %2 \u2192 %3 ms\r")
                      .arg(shown(path), QString::number(before), now));
}

void Messages::couldNotMakeLineFast(const std::string& path, const std::string& reason)
{
    appendAndShow(QStringLiteral("couldn't make the line fast on device %1: %2; to set it for "
                                 "good, install the udev rule "
                                 "/usr/share/doc/pexa/examples/99-pexa-ftdi-latency.rules\r")
                      .arg(shown(path), shown(reason)));
}

void Messages::anotherProgramHasItOpen(const std::string& path, int pid, const std::string& name)
{
    appendAndShow(QStringLiteral("warning: another program also has %1 open: %2 %3; it may take "
                                 "bytes meant for pexa\r")
                      .arg(shown(path), QString::number(pid), shown(name)));
}

void Messages::sentInPart(std::size_t written, std::size_t whole, const std::string& reason)
{
    const QString because = reason.empty() ? QString() : QStringLiteral(": ") + shown(reason);
    appendAndShow(QStringLiteral("couldn't send the whole line: %1 of its %2 bytes went out%3\r")
                      .arg(QString::number(written), QString::number(whole), because));
}

void Messages::listedPort(const std::string& name, const std::string& path)
{
    m_console.append(shown(name) + QLatin1Char(':') + shown(path) + QLatin1Char('\r'));
}

void Messages::portsAdded(const SerialPortsChange& change)
{
    portsChanged("didAddPorts:", change);
}

void Messages::portsRemoved(const SerialPortsChange& change)
{
    portsChanged("didRemovePorts:", change);
}

void Messages::couldNotRecord(const std::string& file, const std::string& reason)
{
    appendAndShow(
        QStringLiteral("couldn't record the wire log to %1: %2\r").arg(shown(file), shown(reason)));
}

void Messages::recordingStopped(const std::string& file, const std::string& reason)
{
    appendAndShow(QStringLiteral("stopped recording the wire log to %1: %2\r")
                      .arg(shown(file), shown(reason)));
}

void Messages::portsChanged(const char* title, const SerialPortsChange& change)
{
    m_console.append(QString::fromLatin1(title) + QLatin1Char('\r'));
    // The payload: its key on one line, then one entry description a line.
    QString payload = shown(change.key) + QLatin1Char(':');
    for (const auto& entry : change.ports)
        payload += QStringLiteral("\r  ") + shown(entry->description());
    m_console.append(payload);
    m_console.append(QStringLiteral("\r"));
}

void Messages::appendAndShow(const QString& text)
{
    m_console.append(text);
    m_console.showNow();
}

} // namespace pexa
