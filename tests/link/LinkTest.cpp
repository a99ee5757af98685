// SPDX-License-Identifier: MIT
// The device link as the window shows it: start-up, and choosing the held
// device again from the window.

#include "serial/SerialPort.h"
#include "support/ProcessState.h"
#include "support/PtyPair.h"
#include "support/TestWindow.h"

#include <QLineEdit>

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

} // namespace
