// SPDX-License-Identifier: MIT
// Making the held line raw on the operator's request, as the line's far side
// sees it, and giving back the settings found at open.

#include "protocol/PollTable.h"
#include "serial/LineSettings.h"
#include "support/LineCheck.h"
#include "support/PtyPair.h"
#include "support/QtPrinting.h"
#include "support/ScriptedDevice.h"
#include "support/TestWindow.h"

#include <QAction>
#include <QLabel>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace pexa;
using namespace pexa::test;

namespace {

// Each test gives a pseudo-terminal its settings, has the window open the slave path, then reads
// the settings back through the pair to see what the window did to the line. SetUp leaves in found
// what the line held before the open, the measure both for what may change while it is held and
// for what must come back. The window sits behind a pointer so that a test can end it while the
// pty lives on.
class RawLineTest : public ::testing::Test
{
protected:
    // The line as a fresh terminal has it: line editing, echo, CR/NL
    // translation and flow control.
    void SetUp() override
    {
        termios cooked = pty.settings();
        cooked.c_iflag |= ICRNL | IXON;
        cooked.c_oflag |= OPOST | ONLCR;
        cooked.c_lflag |= ICANON | ECHO | ISIG | IEXTEN;
        pty.setSettings(cooked);
        // Read back instead of copied from cooked: a terminal may take only part of what it is
        // asked to set.
        found = pty.settings();
    }

    void open()
    {
        window->setDevicePath(QString::fromStdString(pty.slavePath()));
        window->click("openButton");
    }
    QAction& makeLineRaw() { return *window->widget<QAction>("actionMakeLineRaw"); }
    bool offeredInStatusBar()
    {
        auto* button = window->widget<QToolButton>("makeLineRawButton");
        return button != nullptr && button->isVisible() && button->isEnabled() &&
               window->widget<QLabel>("lineNotRawLabel")->isVisible();
    }

    PtyPair pty;
    termios found{};
    // Declared after pty and so destroyed before it: the line outlasts the window that holds it.
    std::unique_ptr<TestWindow> window = std::make_unique<TestWindow>();
};

TEST_F(RawLineTest, MakesTheLineRawKeepingTheSpeedAndGivesBackTheSettingsFoundAtOpen)
{
    EXPECT_FALSE(makeLineRaw().isEnabled()) << "no device held";
    open();
    EXPECT_EQ(settingsDifference(pty.settings(), withSpeed(found, B57600)), "")
        << "nothing changes but the speed unless asked";
    ASSERT_TRUE(makeLineRaw().isEnabled());
    EXPECT_TRUE(offeredInStatusBar());
    // Kept so that mid() below yields only what the click adds.
    const QString before = window->console();

    window->click("makeLineRawButton");

    const termios raw = pty.settings();
    EXPECT_TRUE(nonRawSettings(raw).empty());
    // Equal only with eight data bits and the parity bit clear, since the mask keeps both.
    EXPECT_EQ(raw.c_cflag & (CSIZE | PARENB), tcflag_t{CS8});
    EXPECT_EQ(::cfgetospeed(&raw), B57600);
    EXPECT_EQ(::cfgetispeed(&raw), B57600);
    EXPECT_EQ(window->console().mid(before.size()),
              QStringLiteral("line made raw on device %1 (as stty raw -echo), its settings found "
                             "at open come back when it is let go\r")
                  .arg(QString::fromStdString(pty.slavePath())));
    EXPECT_FALSE(makeLineRaw().isEnabled()) << "the line is raw now";
    EXPECT_FALSE(offeredInStatusBar());

    window.reset(); // pexa quits
    // Compared with found itself, so the speed must come back too, not just the line modes.
    EXPECT_EQ(settingsDifference(pty.settings(), found), "");
}

TEST_F(RawLineTest, IsNotOfferedForALineFoundRaw)
{
    termios raw = found;
    ::cfmakeraw(&raw);
    // Replaces the cooked settings from SetUp before the window first sees the line.
    pty.setSettings(raw);
    open();
    EXPECT_FALSE(makeLineRaw().isEnabled());
    EXPECT_FALSE(offeredInStatusBar());
    makeLineRaw().trigger();
    // The whole text is compared, so a single line added by the trigger would fail here.
    EXPECT_EQ(window->console(), "attempting to open port\rport opened\r");
}

// Replies that came while the line edited lines wait there, short of a
// line's end. Made raw, the line would hand them to the next poll in the
// place of its own replies, and the exchanges never find their step again.
TEST(RawLineDeviceTest, TheNextPollIsInStepWithTheRepliesGatheredWhileCookedDiscarded)
{
    ScriptedDevice device([](std::uint8_t request) {
        return request == protocol::kFrameRequest
                   ? std::vector<std::uint8_t>(protocol::kFrameSize, 0x55)
                   : std::vector<std::uint8_t>{0x01};
    });
    termios cooked = device.pty().settings();
    cooked.c_lflag |= ICANON;
    device.pty().setSettings(cooked);
    TestWindow window;
    window.setDevicePath(QString::fromStdString(device.path()));
    window.click("pollOnceButton"); // its replies gather; every read times out
    ASSERT_EQ(device.received().size(), protocol::kPollRequests.size());

    window.click("makeLineRawButton");
    window.click("pollOnceButton");
    auto* outOfStep = window.widget<QLabel>("outOfStepLabel");
    EXPECT_FALSE(outOfStep->isVisible()) << outOfStep->text().toStdString();
    auto* health = window.widget<QLabel>("linkHealthLabel");
    // The first poll's register reads timed out; the second was whole.
    const QString counts = QStringLiteral("polls 2 · frames 1 · short 1 · timed out %1 · lost 0 · "
                                          "out of step 0 · ")
                               .arg(protocol::kPollTable.size());
    EXPECT_TRUE(QTest::qWaitFor([&] { return health->text().startsWith(counts); }))
        << health->text().toStdString();
}

} // namespace
