// SPDX-License-Identifier: MIT
// Another program holding the device pexa polls: named once in the console,
// shown in the status bar while it holds the device, found at the open and
// once polls start coming short. What the holder is named is the session's
// (OtherHolderSessionTest).

#include "protocol/DeviceProtocol.h"
#include "support/QtPrinting.h"
#include "support/ScriptedDevice.h"
#include "support/TestWindow.h"

#include <QLabel>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>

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

} // namespace
