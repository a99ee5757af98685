// SPDX-License-Identifier: MIT
// One poll, Get and Run against a device played on a pty.

#include "PollingDevice.h"
#include "app/MainWindow.h"
#include "platform/Clock.h"
#include "protocol/DeviceProtocol.h"
#include "serial/SerialPortList.h"
#include "support/ScriptedDevice.h"
#include "support/TestWindow.h"
#include "view/PexaView.h"
#include "widgets/IndicatorLamp.h"

#include <QLineEdit>
#include <QProgressBar>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <vector>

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
    int slider(const char* name) { return window.widget<QSlider>(name)->value(); }
    int level(const char* name) { return window.widget<QProgressBar>(name)->value(); }
    bool highlighted(const char* name) { return window.widget<IndicatorLamp>(name)->isLit(); }
    QString text(const char* name) { return window.widget<QLineEdit>(name)->text(); }

    Device device;
    TestWindow window;
};

TEST_F(PollingTest, EachPollAndGetSendsExactlyItsRequests)
{
    window.click("pollOnceButton");
    window.click("pollOnceButton");
    window.click("getButton");
    window.click("pollOnceButton");

    const Bytes poll{0x41, 0x02, 0x03, 0x04, 0x05, 0x06, 0x0E, 0x0F};
    Bytes expected;
    for (const Bytes& part : {poll, poll, Bytes{0x00, 0x01}, poll})
        expected.insert(expected.end(), part.begin(), part.end());
    EXPECT_EQ(device.wire().received(), expected);
}

TEST_F(PollingTest, FrameReachesTheViewAndItsListeners)
{
    device.setFrame(frameOf(7));
    window.click("pollOnceButton");
    EXPECT_EQ(view().samples(), frameOf(7));
    ASSERT_TRUE(window.polls.last);
    EXPECT_EQ(window.polls.last->frame, frameOf(7));
    EXPECT_EQ(window.console(), "attempting to open port\rport opened\r")
        << "polling writes nothing";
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

TEST_F(PollingTest, ShortFrameIsNoFrameAndItsBytesAreKept)
{
    device.setFrame(frameOf(3));
    window.click("pollOnceButton");
    device.setFrame(frameOf(9, 255));
    window.click("pollOnceButton");
    EXPECT_EQ(view().samples(), frameOf(3)) << "the view keeps the last whole frame";
    ASSERT_TRUE(window.polls.last);
    EXPECT_EQ(window.polls.last->frame, frameOf(9, 255)) << "what the poll read, for its listeners";
    device.setFrame(frameOf(11));
    window.click("pollOnceButton");
    EXPECT_EQ(view().samples(), frameOf(11));
    EXPECT_EQ(window.polls.last->frame, frameOf(11));
}

TEST_F(PollingTest, ExtraFrameBytesBecomeTheRegisterValuesOfThatPoll)
{
    // 300 bytes: the frame read takes 256, and the register reads of the
    // same poll take bytes 256 on; the exchanges never resynchronise.
    Bytes reply = frameOf(0);
    const Bytes extra{0x94, 0x7F, 0x80, 0xC8, 0xFF, 0x02, 0x01};
    reply.insert(reply.end(), extra.begin(), extra.end());
    reply.resize(300, 0x33);
    device.setFrame(reply);
    window.click("pollOnceButton");

    EXPECT_EQ(view().samples(), frameOf(0));
    EXPECT_TRUE(highlighted("myBut1") && highlighted("myBut2") && highlighted("myBut3"));
    EXPECT_EQ(slider("myXSlider"), 255);
    EXPECT_EQ(slider("myYSlider"), 0);
    EXPECT_EQ(level("myXLevel"), 200);
    EXPECT_EQ(level("myYLevel"), -1);
    EXPECT_EQ(level("myZLevel"), 258);
}

TEST_F(PollingTest, RegisterWithoutReplyLeavesItsControlAlone)
{
    device.setRegister(5, 0x40);
    device.setRegister(3, 0x10);
    window.click("pollOnceButton");
    device.setRegister(5, std::nullopt);
    device.setRegister(3, 0x20);
    device.setRegister(15, std::nullopt);
    window.click("pollOnceButton");
    EXPECT_EQ(level("myXLevel"), 0x40);
    EXPECT_EQ(slider("myXSlider"), 0x20 + 128) << "the other controls of the poll still move";
    EXPECT_EQ(level("myZLevel"), 0) << "Z needs both of its bytes";
}

TEST_F(PollingTest, RunPollsOnTheTimerUntilTurnedOff)
{
    window.click("myButRun");
    constexpr std::size_t kPoll = protocol::kPollRequests.size();
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return device.wire().received().size() >= kPoll * 3; }, 10000))
        << "several polls on the timer";
    window.click("myButRun");
    const auto afterStop = device.wire().received().size();
    QTest::qWait(150);
    EXPECT_EQ(device.wire().received().size(), afterStop) << "no poll after Run is off";
    EXPECT_GE(afterStop, kPoll * 3);
    EXPECT_EQ(afterStop % kPoll, 0U) << "whole polls only";
    EXPECT_EQ(window.pollsDone(), static_cast<int>(afterStop / kPoll));
}

TEST(PollingWithoutDevice, EveryTickTriesToOpenAndTheMeterStillCounts)
{
    TestWindow window;
    window.setDevicePath(QStringLiteral("/nonexistent/pexa-device"));
    const int sliderBefore = window.widget<QSlider>("myXSlider")->value();
    window.click("myButRun");
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.openAttempts() >= 3; }, 10000));
    window.click("myButRun");

    const QString attempt = QStringLiteral(
        "attempting to open port\rcouldn't open port for device /nonexistent/pexa-device\r"
        "reason: No such file or directory\r");
    const QString console = window.console();
    const qsizetype attempts = console.count(attempt);
    EXPECT_GE(attempts, 3);
    EXPECT_EQ(console, attempt.repeated(attempts));
    EXPECT_EQ(window.widget<QSlider>("myXSlider")->value(), sliderBefore);
    EXPECT_EQ(window.linkShown(),
              QStringLiteral("couldn't open /nonexistent/pexa-device: No such file or directory"));
    // Every tick counted in the meter: the closing poll shows them over ten.
    window.clock.advance(10.0);
    window.click("pollOnceButton");
    EXPECT_EQ(window.widget<QLineEdit>("myText3")->text(),
              QString::number(static_cast<double>(attempts + 1) / 10.0, 'f', 1));
}

} // namespace
