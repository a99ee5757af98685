// SPDX-License-Identifier: MIT
// Sending the command line, and the device-change reports in the console.

#include "serial/SerialPort.h"
#include "serial/SerialPortList.h"
#include "support/PtyPair.h"
#include "support/TestWindow.h"

#include <QLineEdit>

#include <gtest/gtest.h>

using namespace pexa;
using namespace pexa::test;

namespace {

// A command as typed and the exact bytes expected at the device, with the closing 0x0D included.
struct SendCase
{
    const char* name;
    QString command;
    Bytes wire;
};

class SendTest : public ::testing::TestWithParam<SendCase>
{
};

TEST_P(SendTest, LineGoesOutAsUtf8EndedByCarriageReturn)
{
    PtyPair device;
    TestWindow window;
    window.setDevicePath(QString::fromStdString(device.slavePath()));
    window.setCommand(GetParam().command);
    window.click("sendButton");

    // One byte more than expected is asked for, so that a surplus byte, such as a line feed after
    // the carriage return, shows up as a difference.
    EXPECT_EQ(device.receive(GetParam().wire.size() + 1, std::chrono::milliseconds(200)),
              GetParam().wire);
    EXPECT_EQ(window.widget<QLineEdit>("inputTextField")->text(), GetParam().command)
        << "the field keeps its text";
    EXPECT_EQ(window.console(), "attempting to open port\rport opened\r")
        << "the line is not echoed";
}

// An empty command still sends its carriage return. A surrogate pair is two UTF-16 units but one
// four-byte sequence. A lone surrogate has no UTF-8 form, so the conversion puts U+FFFD in its
// place, EF BF BD, and the x after it still goes out as 78.
INSTANTIATE_TEST_SUITE_P(
    Lines, SendTest,
    ::testing::Values(SendCase{"Default", QStringLiteral("ati"), {0x61, 0x74, 0x69, 0x0D}},
                      SendCase{"Empty", QString(), {0x0D}},
                      SendCase{"NonAscii", QString::fromUtf8("\xC3\xA9"), {0xC3, 0xA9, 0x0D}},
                      SendCase{"SurrogatePair",
                               QString::fromUtf8("\xF0\x9F\x98\x80"),
                               {0xF0, 0x9F, 0x98, 0x80, 0x0D}},
                      SendCase{"LoneSurrogate",
                               QString(QChar(0xD800)) + QLatin1Char('x'),
                               {0xEF, 0xBF, 0xBD, 0x78, 0x0D}}),
    [](const auto& info) { return info.param.name; });

// The line gets one read time-out to take the text; what it has not taken
// by then is dropped, and the console says how much went out.
struct UntakenLineCase
{
    const char* name;
    QString command;
    bool outputStopped; // by the device's XOFF, on a line with IXON as found
};

// googletest finds this overload by the argument's type and prints the case name in its messages
// instead of the raw bytes of the struct.
void PrintTo(const UntakenLineCase& c, std::ostream* out)
{
    *out << c.name;
}

class UntakenLineTest : public ::testing::TestWithParam<UntakenLineCase>
{
};

TEST_P(UntakenLineTest, SendGivesUpAfterTheTimeoutAndSaysHowMuchWentOut)
{
    const auto& c = GetParam();
    PtyPair device; // reads nothing while the line is sent
    termios settings = device.settings();
    // With IXON the host side of the line obeys XOFF. It is set before the window opens the line
    // and in both cases, so the expected console text has the IXON warning in both.
    settings.c_iflag |= IXON;
    device.setSettings(settings);
    TestWindow window;
    window.setDevicePath(QString::fromStdString(device.slavePath()));
    // The line is opened before output is stopped, so that only the send meets the stopped line.
    window.click("openButton");
    if (c.outputStopped)
        device.stopHostOutput();
    window.setCommand(c.command);
    // The console counts bytes, not characters. For the long case that is 32767 * 3 + 1 = 98302,
    // for ati it is 4.
    const QByteArray line = (c.command + QLatin1Char('\r')).toUtf8();
    window.click("sendButton");

    // Reading starts only after the click has returned. Reading earlier would make room on the
    // line and let more of the text go out.
    const Bytes wire =
        device.receive(static_cast<std::size_t>(line.size()), std::chrono::seconds(1));
    // Without this check a send that got everything out would also pass the comparison of first
    // bytes below.
    ASSERT_LT(wire.size(), static_cast<std::size_t>(line.size()));
    EXPECT_EQ(wire, Bytes(line.begin(), line.begin() + static_cast<qsizetype>(wire.size())))
        << "the line's first bytes, in order";
    // The first number is filled in from the bytes that arrived, so the count in the message has
    // to agree with what the device really got.
    EXPECT_EQ(window.console(),
              QStringLiteral("attempting to open port\rport opened\r"
                             "warning: the line is not raw (IXON), frames may be corrupted; fix "
                             "with: stty -F %1 raw -echo\r"
                             "couldn't send the whole line: %2 of its %3 bytes went out\r")
                  .arg(QString::fromStdString(device.slavePath()))
                  .arg(wire.size())
                  .arg(line.size()));
}

INSTANTIATE_TEST_SUITE_P(Lines, UntakenLineTest,
                         ::testing::Values(UntakenLineCase{"OutputStopped", QStringLiteral("ati"),
                                                           true},
                                           // The longest line the field takes, three UTF-8 bytes a
                                           // character: more than the pty holds.
                                           UntakenLineCase{"LongerThanTheLineHolds",
                                                           QString(32767, QChar(0x20AC)), false}),
                         [](const auto& info) { return info.param.name; });

// The command is left unset here, so the bytes come from what the field holds when the window
// starts.
TEST(Send, DefaultCommandIsAti)
{
    PtyPair device;
    TestWindow window;
    window.setDevicePath(QString::fromStdString(device.slavePath()));
    window.click("sendButton");
    EXPECT_EQ(device.receive(5, std::chrono::milliseconds(200)), (Bytes{0x61, 0x74, 0x69, 0x0D}));
}

TEST(Send, GoesToTheHeldDeviceWhateverTheFieldNames)
{
    PtyPair held;
    PtyPair other;
    TestWindow window;
    window.setDevicePath(QString::fromStdString(held.slavePath()));
    window.click("openButton");
    // The field changes only after the open. A send that went by the field would reach the other
    // device or add a second open attempt to the console, and both are checked.
    window.setDevicePath(QString::fromStdString(other.slavePath()));
    window.click("sendButton");
    EXPECT_EQ(held.receive(4, std::chrono::milliseconds(200)), (Bytes{0x61, 0x74, 0x69, 0x0D}));
    EXPECT_TRUE(other.drain().empty());
    EXPECT_EQ(window.console(), "attempting to open port\rport opened\r");
}

// A device gone without a removal notice takes nothing; the console says
// why, and the handle is let go by the next exchange's open step.
TEST(Send, OnAHungUpLineGivesTheSystemsReason)
{
    PtyPair device;
    TestWindow window;
    window.setDevicePath(QString::fromStdString(device.slavePath()));
    window.click("openButton");
    device.hangUp();
    window.click("sendButton");
    // The 4 bytes are ati and its carriage return. The reason after the second colon is the
    // system's text for EIO, which a write to a hung-up terminal gives.
    EXPECT_EQ(window.console(),
              "attempting to open port\rport opened\r"
              "couldn't send the whole line: 0 of its 4 bytes went out: Input/output error\r");
    EXPECT_EQ(window.linkShown(),
              QString::fromStdString(device.slavePath()) + QStringLiteral(" · hung up"));
}

TEST(Send, WithoutDeviceWritesNothingAndReportsTheOpenAttempt)
{
    TestWindow window;
    window.setDevicePath(QStringLiteral("/nonexistent/pexa-send"));
    window.click("sendButton");
    // The send needs an open device first, so the failed open is all the console shows. No message
    // about unsent bytes follows it.
    EXPECT_EQ(window.console(), "attempting to open port\r"
                                "couldn't open port for device /nonexistent/pexa-send\r"
                                "reason: No such file or directory\r");
    EXPECT_EQ(window.linkShown(),
              QStringLiteral("couldn't open /nonexistent/pexa-send: No such file or directory"));
}

TEST(PortsChangeReport, ShowsTheKeyThenOneEntryDescriptionPerLine)
{
    TestWindow window;
    auto first = std::make_shared<SerialPort>("/dev/ttyUSB0", "ttyUSB0", "usb");
    auto second = std::make_shared<SerialPort>("/dev/ttyACM3", "ttyACM3", "usb");
    // The signals are emitted by hand, so neither port has to exist on the machine that runs the
    // test.
    emit window.portList.portsAdded({SerialPortList::kAddedPortsKey, {first, second}});
    emit window.portList.portsRemoved({SerialPortList::kRemovedPortsKey, {second}});

    // The descriptions go in through one arg call with three arguments. It replaces all the places
    // in one pass, so a percent sign within a description can't be taken for another place.
    EXPECT_EQ(window.console(),
              QStringLiteral("didAddPorts:\raddedPorts:\r  %1\r  %2\r"
                             "didRemovePorts:\rremovedPorts:\r  %3\r")
                  .arg(expectedEntryDescription(*first), expectedEntryDescription(*second),
                       expectedEntryDescription(*second)));
}

} // namespace
