// SPDX-License-Identifier: MIT
// Poll once, Get and Run from their buttons against a device played on a
// pty, and the values in their controls.

#include "PollingDevice.h"
#include "app/MainWindow.h"
#include "support/ScriptedDevice.h"
#include "support/TestWindow.h"
#include "view/PexaView.h"
#include "widgets/IndicatorLamp.h"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <map>

using namespace pexa;
using namespace pexa::test;

namespace {

class PollingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.setDevicePath(QString::fromStdString(device.path()));
        window.click("openButton");
        ASSERT_EQ(window.console(), "attempting to open port\rport opened\r");
    }

    PexaView& view() { return *window.widget<PexaView>("myView"); }
    bool highlighted(const char* name) { return window.widget<IndicatorLamp>(name)->isLit(); }
    QString text(const char* name) { return window.widget<QLineEdit>(name)->text(); }

    Device device;
    TestWindow window;
};

TEST_F(PollingTest, FrameReachesTheView)
{
    device.setFrame(frameOf(7));
    window.click("pollOnceButton");
    EXPECT_EQ(view().samples(), frameOf(7));
}

TEST_F(PollingTest, GetShowsRegistersZeroAndOneUnsigned)
{
    device.setRegister(0, 0x50);
    device.setRegister(1, 0xFE);
    window.click("getButton");
    EXPECT_EQ(text("myText1"), "0x50 (80)");
    EXPECT_EQ(text("myText2"), "0xFE (254)");
}

struct RegisterCase
{
    std::map<std::uint8_t, std::uint8_t> registers;
    const char* control;
    int expected;
};

class RegisterMapTest : public PollingTest, public ::testing::WithParamInterface<RegisterCase>
{
};

TEST_P(RegisterMapTest, ValueReachesItsControl)
{
    const RegisterCase& c = GetParam();
    for (const auto& [reg, value] : c.registers)
        device.setRegister(reg, value);
    window.click("pollOnceButton");
    // Sliders and level indicators alike show it as their "value".
    EXPECT_EQ(window.widget<QWidget>(c.control)->property("value").toInt(), c.expected)
        << c.control;
}

INSTANTIATE_TEST_SUITE_P(
    Registers, RegisterMapTest,
    ::testing::Values(
        RegisterCase{{{3, 0x80}}, "myXSlider", 0}, RegisterCase{{{3, 0x00}}, "myXSlider", 128},
        RegisterCase{{{3, 0x7F}}, "myXSlider", 255}, RegisterCase{{{4, 0x80}}, "myYSlider", 0},
        RegisterCase{{{4, 0xFF}}, "myYSlider", 127}, RegisterCase{{{5, 0xFF}}, "myXLevel", 255},
        RegisterCase{{{6, 0xFF}}, "myYLevel", -1}, RegisterCase{{{6, 0x80}}, "myYLevel", -128},
        RegisterCase{{{14, 0x02}, {15, 0x01}}, "myZLevel", 258},
        RegisterCase{{{14, 0xFF}, {15, 0xFF}}, "myZLevel", 65535}));

TEST_F(PollingTest, RegisterTwoHighlightsBitsSevenTwoAndFour)
{
    struct Case
    {
        std::uint8_t bits;
        bool but1, but2, but3;
    };
    for (const Case c : {Case{0x94, true, true, true}, Case{0x6B, false, false, false},
                         Case{0x80, true, false, false}, Case{0x04, false, true, false},
                         Case{0x10, false, false, true}}) {
        device.setRegister(2, c.bits);
        window.click("pollOnceButton");
        EXPECT_EQ(highlighted("myBut1"), c.but1) << int(c.bits);
        EXPECT_EQ(highlighted("myBut2"), c.but2) << int(c.bits);
        EXPECT_EQ(highlighted("myBut3"), c.but3) << int(c.bits);
    }
}

TEST_F(PollingTest, ClickingAnIndicatorDoesNotUndoItsHighlight)
{
    device.setRegister(2, 0x80);
    window.click("pollOnceButton");
    // Click where the operator would: through the window, at the button.
    auto* button = window.widget<QWidget>("myBut1");
    const QPoint where = button->mapTo(&window.window(), button->rect().center());
    QTest::mouseClick(window.window().windowHandle(), Qt::LeftButton, {}, where);
    EXPECT_TRUE(highlighted("myBut1"));
}

// The button's binding; the timer's pace is the poller's.
TEST_F(PollingTest, RunPollsOnTheTimerUntilTurnedOff)
{
    window.click("myButRun");
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.pollsDone() >= 3; }, 10000))
        << "several polls on the timer";
    window.click("myButRun");
    const int afterStop = window.pollsDone();
    QTest::qWait(150);
    EXPECT_EQ(window.pollsDone(), afterStop) << "no poll after Run is off";
}

} // namespace
