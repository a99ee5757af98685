// SPDX-License-Identifier: MIT
// The device link as the window shows it: start-up, choosing the held
// device again from the window, and a first poll's values in its controls.

#include "protocol/DeviceProtocol.h"
#include "serial/SerialPort.h"
#include "support/ProcessState.h"
#include "support/PtyPair.h"
#include "support/ScriptedDevice.h"
#include "support/TestWindow.h"
#include "view/PexaView.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QSlider>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <utility>

using namespace pexa;
using namespace pexa::test;

namespace {

QString pathOf(const PtyPair& pty)
{
    return QString::fromStdString(pty.slavePath());
}

TEST(StartUpTest, FillsTheDefaultsAndOpensNothing)
{
    TestWindow window;
    EXPECT_EQ(window.widget<QLineEdit>("deviceTextField")->text(),
              QStringLiteral("/dev/cu.usbserial-A9005aSo"));
    EXPECT_EQ(window.widget<QLineEdit>("inputTextField")->text(), QStringLiteral("ati"));
    EXPECT_EQ(window.console(), QString());
    EXPECT_EQ(window.linkShown(), QStringLiteral("no device"));
    // The meter's window starts at the whole second the clock was in, with
    // nothing counted: the first poll ten seconds on closes it alone.
    window.clock.set(std::floor(window.clock.now()) + 10.0);
    window.click("pollOnceButton");
    EXPECT_EQ(window.widget<QLineEdit>("myText3")->text(), QStringLiteral("0.1"));
}

class LinkTest : public ::testing::Test
{
protected:
    void open(const PtyPair& pty) { open(pathOf(pty)); }
    void open(const QString& path)
    {
        window->setDevicePath(path);
        window->click("openButton");
    }
    static QString heldShown(const PtyPair& pty)
    {
        return pathOf(pty) + QStringLiteral(" · 57600 baud");
    }

    std::unique_ptr<TestWindow> window = std::make_unique<TestWindow>();
};

// Choosing the held path again, by the button or by Return in the device
// field, neither closes nor opens nor writes anything.
TEST_F(LinkTest, TheHeldHandleStaysAsItIs)
{
    PtyPair pty;
    open(pty);
    ASSERT_EQ(window->linkShown(), heldShown(pty));
    const QString console = window->console();
    const auto descriptors = openDescriptorCount();

    using Action = std::pair<const char*, std::function<void()>>;
    const std::array<Action, 2> actions{{
        {"choosing the held path again", [&] { window->click("openButton"); }},
        {"Return in the device field",
         [&] { emit window->widget<QLineEdit>("deviceTextField")->returnPressed(); }},
    }};
    for (const auto& [what, action] : actions) {
        action();
        EXPECT_EQ(window->console(), console) << what;
        EXPECT_EQ(window->linkShown(), heldShown(pty)) << what;
        EXPECT_EQ(openDescriptorCount(), descriptors) << what;
        EXPECT_EQ(descriptorsOn(pty.slavePath()), 2) << what;
        const termios line = pty.settings();
        EXPECT_EQ(::cfgetospeed(&line), B57600) << what;
    }
}

// Bytes left on the line before pexa opens it (another program's unread
// replies, a poll cut off when pexa was killed) would be read as the start
// of the first frame and shift every reply after it for good.
TEST_F(LinkTest, BytesWaitingBeforeTheOpenAreNotTakenForReplies)
{
    Bytes frame(protocol::kFrameSize);
    for (std::size_t i = 0; i < frame.size(); ++i)
        frame[i] = static_cast<std::uint8_t>(i);
    ScriptedDevice device([&frame](std::uint8_t request) -> Bytes {
        switch (request) {
        case protocol::kFrameRequest:
            return frame;
        case protocol::kX3:
            return {0x10};
        case protocol::kX5:
            return {200};
        default:
            return {0x00};
        }
    });
    device.pty().send(Bytes(100, 0xEE));
    ASSERT_TRUE(device.pty().waitUntilQueuedForHost(100));

    window->setDevicePath(QString::fromStdString(device.path()));
    window->click("pollOnceButton");

    const auto shown = window->widget<PexaView>("myView")->lastFrame();
    EXPECT_EQ(Bytes(shown.begin(), shown.end()), frame);
    EXPECT_EQ(window->widget<QSlider>("myXSlider")->value(), 0x10 + 128);
    EXPECT_EQ(window->widget<QProgressBar>("myXLevel")->value(), 200);
    EXPECT_FALSE(window->widget<QLabel>("outOfStepLabel")->isVisibleTo(&window->window()));
    EXPECT_EQ(window->console(), QStringLiteral("attempting to open port\rport opened\r"));
}

} // namespace
