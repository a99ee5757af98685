// SPDX-License-Identifier: MIT
// Another program holding the device pexa polls: named once in the console,
// shown in the status bar while it holds the device, found at the open and
// once polls start coming short.

#include "protocol/DeviceProtocol.h"
#include "support/QtPrinting.h"
#include "support/ScriptedDevice.h"
#include "support/TestWindow.h"

#include <QLabel>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <ostream>

using namespace pexa;
using namespace pexa::test;

namespace {

class OtherHolderTest : public ::testing::Test
{
protected:
    OtherHolderTest()
        : device([this](std::uint8_t request) {
              if (request != protocol::kFrameRequest)
                  return Bytes{0};
              return Bytes(shortFrames ? protocol::kFrameSize / 2 : protocol::kFrameSize, 7);
          })
    {
        window->setDevicePath(path());
    }
    ~OtherHolderTest() override
    {
        holder.kill();
        holder.waitForFinished();
    }

    QString path() const { return QString::fromStdString(device.path()); }
    // A program that holds the device open and reads nothing of it.
    void startHolder()
    {
        holder.setStandardInputFile(path());
        holder.start(QStringLiteral("sleep"), {QStringLiteral("60")});
        ASSERT_TRUE(holder.waitForStarted());
        holderId = holder.processId();
    }
    QString warning() const
    {
        return QStringLiteral("warning: another program also has %1 open: %2 sleep; it may take "
                              "bytes meant for pexa\r")
            .arg(path())
            .arg(holderId);
    }
    // What the status bar shows of other holders; empty while it shows none.
    QString holdersShown() const
    {
        auto* label = window->widget<QLabel>("otherHoldersLabel");
        return label->isVisibleTo(&window->window()) ? label->text() : QString();
    }
    QString holderShown() const { return QStringLiteral("also open in %1 sleep").arg(holderId); }
    void poll() const { window->click("pollOnceButton"); }
    // Polls until the status bar shows no other holder, or 10 s have passed.
    bool pollUntilNoneShown() const
    {
        QDeadlineTimer deadline(10000);
        while (!holdersShown().isEmpty() && !deadline.hasExpired()) {
            poll();
            QTest::qWait(50);
        }
        return holdersShown().isEmpty();
    }

    std::atomic<bool> shortFrames = false;
    ScriptedDevice device;
    QProcess holder;
    qint64 holderId = 0;
    std::unique_ptr<TestWindow> window = std::make_unique<TestWindow>();
};

const QString kOpened = QStringLiteral("attempting to open port\rport opened\r");

TEST_F(OtherHolderTest, OneHoldingTheDeviceAtOpenIsNamedOnceAndShownWhileItHoldsIt)
{
    startHolder();
    window->click("openButton");
    EXPECT_EQ(window->console(), kOpened + warning());
    EXPECT_EQ(holdersShown(), holderShown());

    for (int i = 0; i < 3; ++i)
        poll();
    shortFrames = true;
    poll();
    EXPECT_EQ(window->console(), kOpened + warning()) << "named once";

    holder.kill();
    ASSERT_TRUE(holder.waitForFinished());
    shortFrames = false;
    EXPECT_TRUE(pollUntilNoneShown()) << holdersShown().toStdString();
    EXPECT_EQ(window->console(), kOpened + warning());
}

TEST_F(OtherHolderTest, OneThatOpensItLaterIsFoundOncePollsComeShort)
{
    window->click("openButton");
    poll();
    EXPECT_EQ(holdersShown(), QString()) << "pexa's own descriptors are no other program";
    startHolder();
    poll();
    EXPECT_EQ(window->console(), kOpened) << "whole frames: no look at the other processes";

    shortFrames = true;
    poll();
    EXPECT_EQ(window->console(), kOpened + warning());
    EXPECT_EQ(holdersShown(), holderShown());
}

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

class ForgingNameTest : public OtherHolderTest, public ::testing::WithParamInterface<ForgingName>
{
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
    window->click("openButton");
    EXPECT_EQ(window->console().toStdString(),
              (kOpened + QStringLiteral("warning: another program also has %1 open: %2 %3; it may "
                                        "take bytes meant for pexa\r")
                             .arg(path())
                             .arg(holder.processId())
                             .arg(GetParam().shown))
                  .toStdString());
    EXPECT_EQ(holdersShown().toStdString(), QStringLiteral("also open in %1 %2")
                                                .arg(holder.processId())
                                                .arg(GetParam().shown)
                                                .toStdString());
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

// A simulator holds its pseudo-terminal's master and, to see no hang-up
// while pexa has the line closed, a descriptor of its node too: it is the
// device, not another reader.
TEST(DeviceEndTest, TheProgramAtTheOtherEndOfAPseudoTerminalIsNotNamed)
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
    TestWindow window;
    window.setDevicePath(path);
    window.click("openButton");
    EXPECT_EQ(window.console().toStdString(), kOpened.toStdString());
    EXPECT_FALSE(window.widget<QLabel>("otherHoldersLabel")->isVisibleTo(&window.window()));
    device.kill();
    device.waitForFinished();
}

// Every open of the multiplexer makes a pseudo-terminal of its own: a
// program holding another one, through a descriptor that names the same
// node, holds nothing of pexa's.
TEST(DeviceEndTest, AnotherPseudoTerminalOfTheMultiplexerIsNotNamed)
{
    QProcess other;
    other.start(QStringLiteral("python3"),
                {QStringLiteral("-c"), QStringLiteral("import os, time\n"
                                                      "master = os.open('/dev/ptmx', os.O_RDWR)\n"
                                                      "print('holding', flush=True)\n"
                                                      "time.sleep(60)\n")});
    ASSERT_TRUE(other.waitForReadyRead(10000));
    TestWindow window;
    window.setDevicePath(QStringLiteral("/dev/ptmx"));
    window.click("openButton");
    EXPECT_FALSE(window.console().contains(QStringLiteral("another program")))
        << window.console().toStdString();
    EXPECT_FALSE(window.widget<QLabel>("otherHoldersLabel")->isVisibleTo(&window.window()))
        << window.widget<QLabel>("otherHoldersLabel")->text().toStdString();
    other.kill();
    other.waitForFinished();
}

} // namespace
