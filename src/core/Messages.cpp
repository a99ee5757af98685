// SPDX-License-Identifier: MIT
#include "core/Messages.h"

#include "core/OpenDiagnosis.h"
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
    // Shown at once, so the line can be on screen before an open that blocks the main thread.
    appendAndShow(QStringLiteral("attempting to open port\r"));
}

void Messages::portOpened()
{
    appendAndShow(QStringLiteral("port opened\r"));
}

void Messages::couldNotOpen(const std::string& path, const std::string& reason)
{
    m_console.append(QStringLiteral("couldn't open port for device "));
    m_console.append(shown(path));
    appendAndShow(QStringLiteral("\r"));
    appendAndShow(QStringLiteral("reason: %1\r").arg(shown(reason)));
}

void Messages::openCause(const OpenFinding& finding)
{
    const OpenAdvice advice = adviceFor(finding);
    if (advice.cause.isEmpty())
        return;
    appendAndShow(QStringLiteral("cause: %1\r").arg(advice.cause));
    appendAndShow(QStringLiteral("remedy: %1\r").arg(advice.remedy));
}

namespace {
QString adapterId(const OpenFinding& finding)
{
    return shown(finding.vendor) + QLatin1Char(':') + shown(finding.product);
}

// Who to add to a group: the login's name, or the shell's idea of it where
// the password database has none.
QString userForShell(const std::string& user)
{
    return user.empty() ? QStringLiteral("\"$USER\"") : forShell(user);
}

// A line for a udev rules file, and the commands that install it and make
// udev apply it.
QString udevRuleCommand(const std::string& rule, const std::string& file)
{
    return QStringLiteral("echo %1 | sudo tee %2 && sudo udevadm control --reload && "
                          "sudo udevadm trigger")
        .arg(forShell(rule), forShell("/etc/udev/rules.d/" + file));
}

QString joinedShown(const std::vector<std::string>& texts)
{
    QStringList shownTexts;
    for (const std::string& text : texts)
        shownTexts << shown(text);
    return shownTexts.join(QStringLiteral(", "));
}

QString holdersText(const std::vector<DeviceHolder>& holders)
{
    QStringList names;
    for (const DeviceHolder& holder : holders)
        names << QStringLiteral("%1 %2").arg(QString::number(holder.pid), shown(holder.name));
    return names.join(QStringLiteral(", "));
}

OpenAdvice groupAdvice(const OpenFinding& f)
{
    const QString group = shown(f.group);
    const QString path = shown(f.path);
    switch (f.cause) {
    case OpenCause::NotInGroup:
        return {.brief = QStringLiteral("not in the group %1").arg(group),
                .cause = QStringLiteral("you are not in the group %1, which may read and write %2")
                             .arg(group, path),
                .remedy = QStringLiteral("sudo usermod -aG %1 %2, then log out and back in")
                              .arg(forShell(f.group), userForShell(f.user))};
    case OpenCause::LoginPredatesGroup:
        return {.brief = QStringLiteral("added to %1 after this login began").arg(group),
                .cause = QStringLiteral("you were added to the group %1 after this login began: "
                                        "its programs do not have the group yet")
                             .arg(group),
                .remedy = QStringLiteral("log out and back in (or newgrp %1 for one shell)")
                              .arg(forShell(f.group))};
    case OpenCause::GroupHasNoAccess: {
        // A root-owned node is handed to the group serial ports have.
        const std::string ruleGroup = f.group == "root" ? "dialout" : f.group;
        const std::string rule = R"(SUBSYSTEM=="tty", KERNEL==")" + f.kernelName + R"(", GROUP=")" +
                                 ruleGroup + R"(", MODE="0660")";
        return {.brief = QStringLiteral("no group may open it (%1)").arg(shown(f.mode)),
                .cause = QStringLiteral("%1 is %2: its group %3 may not read and write it, so no "
                                        "group membership opens it")
                             .arg(path, shown(f.mode), group),
                .remedy =
                    QStringLiteral("a udev rule must change its mode: %1; then be in the "
                                   "group %2")
                        .arg(udevRuleCommand(rule, "70-serial-access.rules"), shown(ruleGroup))};
    }
    default:
        break;
    }
    return {.brief = QStringLiteral("refused, though the group lets you in"),
            .cause = QStringLiteral("the open was refused though the mode of %1 and its group %2 "
                                    "let you in: the group is not the cause")
                         .arg(path, group),
            .remedy = QStringLiteral("look at the node's ACL (getfacl %1), a security policy "
                                     "(AppArmor: sudo aa-status; SELinux: getenforce) or a "
                                     "sandbox (Flatpak, snap) that keeps pexa from the device")
                          .arg(forShell(f.path))};
}

OpenAdvice adapterAdvice(const OpenFinding& f)
{
    const QString adapter = adapterId(f);
    switch (f.cause) {
    case OpenCause::BrailleDriver:
        return {.brief = QStringLiteral("the braille driver brltty took the adapter"),
                .cause = QStringLiteral("the braille display driver brltty took the USB serial "
                                        "adapter %1, so it has no serial port")
                             .arg(adapter),
                .remedy = QStringLiteral(
                    "on Debian and Ubuntu, remove it: sudo apt remove brltty; or keep it from "
                    "claiming adapters: sudo systemctl mask brltty-udev.service && sudo ln -s "
                    "/dev/null /etc/udev/rules.d/85-brltty.rules; either way braille displays "
                    "on USB stop working; then plug the adapter in again")};
    case OpenCause::ModemManager: {
        const std::string rule = R"(ATTRS{idVendor}==")" + f.vendor + R"(", ATTRS{idProduct}==")" +
                                 f.product + R"(", ENV{ID_MM_DEVICE_IGNORE}="1")";
        return {.brief = QStringLiteral("ModemManager is probing it"),
                .cause = QStringLiteral("ModemManager is probing %1 as a modem: it usually lets "
                                        "go within seconds; pexa tries again at the next open")
                             .arg(shown(f.path)),
                .remedy = QStringLiteral("to keep it off this device for good: %1")
                              .arg(udevRuleCommand(rule, "99-pexa-modem-ignore.rules"))};
    }
    case OpenCause::NoDriver:
        return {.brief = QStringLiteral("no driver for the adapter %1").arg(adapter),
                .cause = QStringLiteral("the USB serial adapter %1 is plugged in, but no driver "
                                        "is bound to it")
                             .arg(adapter),
                .remedy = f.module.empty()
                              ? QStringLiteral("this kernel's modules.alias names no driver for "
                                               "it: look for one by its id (lsusb -d %1)")
                                    .arg(forShell(f.vendor + ':' + f.product))
                              : QStringLiteral("sudo modprobe %1").arg(forShell(f.module))};
    default:
        break;
    }
    return {.brief = QStringLiteral("nothing plugged in"),
            .cause = QStringLiteral("no USB serial adapter is plugged in: nothing is plugged in, "
                                    "or the cable carries power only"),
            .remedy = QStringLiteral("plug the adapter in with a cable that carries data; "
                                     "sudo dmesg -w shows what the kernel makes of it")};
}

OpenAdvice pathAdvice(const OpenFinding& f)
{
    const QString path = shown(f.path);
    if (f.cause == OpenCause::Busy && !f.holders.empty())
        return {.brief = QStringLiteral("busy: also open in %1").arg(holdersText(f.holders)),
                .cause =
                    QStringLiteral("%1 is busy: also open in %2").arg(path, holdersText(f.holders)),
                .remedy = QStringLiteral("quit that program, or let the port go in it")};
    if (f.cause == OpenCause::Busy)
        return {
            .brief = QStringLiteral("busy"),
            .cause =
                QStringLiteral("%1 is busy: a program, perhaps another user's, holds it").arg(path),
            .remedy = QStringLiteral("see which with: sudo fuser -v %1").arg(forShell(f.path))};
    if (f.cause == OpenCause::NearPath)
        return {.brief = QStringLiteral("there is %1").arg(joinedShown(f.nearPaths)),
                .cause = QStringLiteral("%1 does not exist; there is %2")
                             .arg(path, joinedShown(f.nearPaths)),
                .remedy = QStringLiteral("open %1 instead; ls -l /dev/serial/by-id shows each "
                                         "adapter's stable name")
                              .arg(shown(f.nearPaths.front()))};
    // A path merely missing needs no word beyond the system's reason.
    if (!f.notLinuxName)
        return {};
    return {.brief = QStringLiteral("not a Linux device name"),
            .cause = QStringLiteral("%1 is not a Linux device name").arg(path),
            .remedy = QStringLiteral("press List ports and choose one of the devices it lists "
                                     "(such as /dev/ttyUSB0)")};
}
} // namespace

OpenAdvice Messages::adviceFor(const OpenFinding& finding)
{
    switch (finding.cause) {
    case OpenCause::NotInGroup:
    case OpenCause::LoginPredatesGroup:
    case OpenCause::GroupHasNoAccess:
    case OpenCause::RefusedOtherwise:
        return groupAdvice(finding);
    case OpenCause::BrailleDriver:
    case OpenCause::ModemManager:
    case OpenCause::NoDriver:
    case OpenCause::NothingPlugged:
        return adapterAdvice(finding);
    case OpenCause::Busy:
    case OpenCause::NearPath:
    case OpenCause::Missing:
        return pathAdvice(finding);
    case OpenCause::Unknown:
        break;
    }
    return {};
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
