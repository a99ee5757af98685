// SPDX-License-Identifier: MIT
// Sending a text as a front end without a window does: the bytes on the
// wire, and what the console says when the line takes less or nothing.

#include "core/LinkStatus.h"
#include "core/WindowlessRig.h"
#include "support/PtyPair.h"

#include <gtest/gtest.h>

using namespace pexa;
using namespace pexa::test;

namespace {

struct SendCase
{
    const char* name;
    QString command;
    Bytes wire;
};

class SendTest : public ::testing::TestWithParam<SendCase>, protected SessionRig
{
};

TEST_P(SendTest, LineGoesOutAsUtf8EndedByCarriageReturn)
{
    PtyPair device;
    session.setDevicePath(device.slavePath());
    static_cast<void>(session.send(GetParam().command));

    EXPECT_EQ(device.receive(GetParam().wire.size() + 1, std::chrono::milliseconds(200)),
              GetParam().wire);
    EXPECT_EQ(console.text, "attempting to open port\rport opened\r") << "the line is not echoed";
}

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

void PrintTo(const UntakenLineCase& c, std::ostream* out)
{
    *out << c.name;
}

class UntakenLineTest : public ::testing::TestWithParam<UntakenLineCase>, protected SessionRig
{
};

TEST_P(UntakenLineTest, SendGivesUpAfterTheTimeoutAndSaysHowMuchWentOut)
{
    const auto& c = GetParam();
    PtyPair device; // reads nothing while the line is sent
    termios settings = device.settings();
    settings.c_iflag |= IXON;
    device.setSettings(settings);
    static_cast<void>(session.open(device.slavePath()));
    if (c.outputStopped)
        device.stopHostOutput();
    const QByteArray line = (c.command + QLatin1Char('\r')).toUtf8();
    static_cast<void>(session.send(c.command));

    const Bytes wire =
        device.receive(static_cast<std::size_t>(line.size()), std::chrono::seconds(1));
    ASSERT_LT(wire.size(), static_cast<std::size_t>(line.size()));
    EXPECT_EQ(wire, Bytes(line.begin(), line.begin() + static_cast<qsizetype>(wire.size())))
        << "the line's first bytes, in order";
    EXPECT_EQ(console.text,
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

class Send : public ::testing::Test, protected SessionRig
{
};

TEST_F(Send, GoesToTheHeldDeviceWhateverTheFieldNames)
{
    PtyPair held;
    PtyPair other;
    static_cast<void>(session.open(held.slavePath()));
    session.setDevicePath(other.slavePath());
    static_cast<void>(session.send(QStringLiteral("ati")));
    EXPECT_EQ(held.receive(4, std::chrono::milliseconds(200)), (Bytes{0x61, 0x74, 0x69, 0x0D}));
    EXPECT_TRUE(other.drain().empty());
    EXPECT_EQ(console.text, "attempting to open port\rport opened\r");
}

// A device gone without a removal notice takes nothing; the console says
// why, and the handle is let go by the next exchange's open step.
TEST_F(Send, OnAHungUpLineGivesTheSystemsReason)
{
    PtyPair device;
    static_cast<void>(session.open(device.slavePath()));
    device.hangUp();
    static_cast<void>(session.send(QStringLiteral("ati")));
    EXPECT_EQ(console.text,
              "attempting to open port\rport opened\r"
              "couldn't send the whole line: 0 of its 4 bytes went out: Input/output error\r");
    EXPECT_TRUE(linkIs(status.last, LinkStatus::State::HungUp, device.slavePath()));
}

TEST_F(Send, WithoutDeviceWritesNothingAndReportsTheOpenAttempt)
{
    session.setDevicePath("/nonexistent/pexa-send");
    static_cast<void>(session.send(QStringLiteral("ati")));
    EXPECT_EQ(console.text, "attempting to open port\r"
                            "couldn't open port for device /nonexistent/pexa-send\r"
                            "reason: No such file or directory\r");
    EXPECT_EQ(status.last.state(), LinkStatus::State::OpenFailed);
    EXPECT_EQ(status.last.path(), "/nonexistent/pexa-send");
    EXPECT_EQ(status.last.failureReason(), "No such file or directory");
}

} // namespace
