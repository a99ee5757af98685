// SPDX-License-Identifier: MIT
// Other programs holding the device, as the session finds them at the open:
// the console names each once, its name escaped, and the programs at the
// other end of a pseudo-terminal are not taken for one.

#include "core/LinkStatus.h"
#include "core/WindowlessRig.h"
#include "protocol/DeviceProtocol.h"
#include "support/QtPrinting.h"
#include "support/ScriptedDevice.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <ostream>

using namespace pexa;
using namespace pexa::test;

namespace {

const QString kOpened = QStringLiteral("attempting to open port\rport opened\r");

// A process names itself as it likes: each byte of what would end or start
// the console's line, reorder what it shows, steer a terminal or is no UTF-8
// shows as \xHH (and of a backslash, so that an escape is always one); the
// rest as it is.
struct ForgingName
{
    const char* what;
    // The name as a Python bytes literal's body (at most 15 bytes: comm's
    // limit).
    QString set;
    QString shown;
};

void PrintTo(const ForgingName& name, std::ostream* out)
{
    *out << name.what;
}

class ForgingNameTest : public ::testing::TestWithParam<ForgingName>, protected SessionRig
{
protected:
    ~ForgingNameTest() override
    {
        holder.kill();
        holder.waitForFinished();
    }

    QString path() const { return QString::fromStdString(device.path()); }

    ScriptedDevice device{[](std::uint8_t request) {
        return request == protocol::kFrameRequest ? Bytes(protocol::kFrameSize, 7) : Bytes{0};
    }};
    QProcess holder;
};

TEST_P(ForgingNameTest, IsShownEscaped)
{
    holder.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import ctypes, os, sys, time\n"
                                 "PR_SET_NAME = 15\n"
                                 "ctypes.CDLL(None).prctl(PR_SET_NAME, b'%1', 0, 0, 0)\n"
                                 "line = os.open(sys.argv[1], os.O_RDONLY | os.O_NOCTTY)\n"
                                 "print('holding', flush=True)\n"
                                 "time.sleep(60)\n")
                      .arg(GetParam().set),
                  path()});
    ASSERT_TRUE(holder.waitForReadyRead(10000));
    static_cast<void>(session.open(device.path()));
    EXPECT_EQ(console.text.toStdString(),
              (kOpened + QStringLiteral("warning: another program also has %1 open: %2 %3; it may "
                                        "take bytes meant for pexa\r")
                             .arg(path())
                             .arg(holder.processId())
                             .arg(GetParam().shown))
                  .toStdString());
    ASSERT_EQ(status.last.otherHolders().size(), 1U);
    EXPECT_EQ(status.last.otherHolders().front().pid, holder.processId());
    EXPECT_EQ(QString::fromStdString(status.last.otherHolders().front().name), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    OtherHolderTest, ForgingNameTest,
    ::testing::Values(
        ForgingName{"controls, a backslash and no UTF-8",
                    QStringLiteral(R"(ok\xff\nforged\x1b[\\\xc3\xa9)"),
                    QStringLiteral(R"(ok\xff\x0aforged\x1b[\x5c)") + QStringLiteral("\u00e9")},
        ForgingName{"DEL and C1 controls, between their ordinary neighbours",
                    QStringLiteral(R"(~\x7f\xc2\x85\xc2\x9b\xc2\x9f\xc2\xa1)"),
                    QStringLiteral(R"(~\x7f\xc2\x85\xc2\x9b\xc2\x9f)") + QStringLiteral("\u00a1")},
        ForgingName{"a paragraph separator before a line of its own",
                    QStringLiteral(R"(x\xe2\x80\xa9error: forg)"),
                    QStringLiteral(R"(x\xe2\x80\xa9error: forg)")},
        ForgingName{"a line separator and the text document's own breaks",
                    QStringLiteral(R"(a\xe2\x80\xa8\xef\xb7\x90\xef\xb7\x91\xef\xb7\xaf)"),
                    QStringLiteral(R"(a\xe2\x80\xa8\xef\xb7\x90\xef\xb7\x91\xef\xb7\xaf)")},
        ForgingName{
            "marks and embeddings that reorder the line",
            QStringLiteral(R"(\xe2\x80\x8e\xe2\x80\x8f\xe2\x80\xaa\xe2\x80\xae\xe2\x81\xa9)"),
            QStringLiteral(R"(\xe2\x80\x8e\xe2\x80\x8f\xe2\x80\xaa\xe2\x80\xae\xe2\x81\xa9)")},
        ForgingName{"an isolate and a letter mark among their ordinary neighbours",
                    QStringLiteral(R"(\xe2\x80\xa7\xef\xb7\x8f\xef\xb7\xb0\xe2\x81\xa6\xd8\x9c)"),
                    QStringLiteral("\u2027\ufdcf\ufdf0") +
                        QStringLiteral(R"(\xe2\x81\xa6\xd8\x9c)")}));

class DeviceEndTest : public ::testing::Test, protected SessionRig
{
};

// A simulator holds its pseudo-terminal's master and, to see no hang-up
// while pexa has the line closed, a descriptor of its node too: it is the
// device, not another reader.
TEST_F(DeviceEndTest, TheProgramAtTheOtherEndOfAPseudoTerminalIsNotNamed)
{
    QProcess device;
    device.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"), QStringLiteral("import os, pty, time, tty\n"
                                                       "master, node = pty.openpty()\n"
                                                       "tty.setraw(node)\n"
                                                       "print(os.ttyname(node), flush=True)\n"
                                                       "time.sleep(60)\n")});
    ASSERT_TRUE(device.waitForReadyRead(10000));
    const QString path = QString::fromLocal8Bit(device.readLine()).trimmed();
    static_cast<void>(session.open(path.toStdString()));
    EXPECT_EQ(console.text.toStdString(), kOpened.toStdString());
    EXPECT_TRUE(status.last.otherHolders().empty());
    device.kill();
    device.waitForFinished();
}

// Every open of the multiplexer makes a pseudo-terminal of its own: a
// program holding another one, through a descriptor that names the same
// node, holds nothing of pexa's.
TEST_F(DeviceEndTest, AnotherPseudoTerminalOfTheMultiplexerIsNotNamed)
{
    QProcess other;
    other.start(QStringLiteral("python3"),
                {QStringLiteral("-c"), QStringLiteral("import os, time\n"
                                                      "master = os.open('/dev/ptmx', os.O_RDWR)\n"
                                                      "print('holding', flush=True)\n"
                                                      "time.sleep(60)\n")});
    ASSERT_TRUE(other.waitForReadyRead(10000));
    static_cast<void>(session.open("/dev/ptmx"));
    EXPECT_FALSE(console.text.contains(QStringLiteral("another program")))
        << console.text.toStdString();
    EXPECT_TRUE(status.last.otherHolders().empty()) << status.last.otherHolders().front().name;
    other.kill();
    other.waitForFinished();
}

} // namespace
