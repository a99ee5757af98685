// SPDX-License-Identifier: MIT
// One poll, Get and Run against a device played on a pty.

#include "app/MainWindow.h"
#include "platform/Clock.h"
#include "protocol/DeviceProtocol.h"
#include "serial/SerialPortList.h"
#include "support/ScriptedDevice.h"
#include "support/Sentinel.h"
#include "support/TestWindow.h"
#include "view/PexaView.h"
#include "widgets/IndicatorLamp.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QProgressBar>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

using namespace pexa;
using namespace pexa::test;

namespace {

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): a seed, then the size, read as they stand
Bytes frameOf(std::uint8_t seed, std::size_t size = protocol::kFrameSize)
{
    Bytes frame(size);
    for (std::size_t i = 0; i < size; ++i)
        frame[i] = static_cast<std::uint8_t>(seed + i);
    return frame;
}

// A well-behaved device whose register values and frame the test sets.
class Device
{
public:
    Device() : m_device([this](std::uint8_t request) { return answer(request); }) {}

    void setRegister(std::uint8_t reg, std::optional<std::uint8_t> value)
    {
        std::lock_guard lock(m_mutex);
        m_registers[reg] = value;
    }
    void setFrame(Bytes frame)
    {
        std::lock_guard lock(m_mutex);
        m_frame = std::move(frame);
    }
    // Registers 3 and 4 of the next poll go unanswered: that poll lasts two
    // read time-outs longer.
    void stallNextPoll()
    {
        std::lock_guard lock(m_mutex);
        m_stallNext = true;
    }
    // When each frame request came, and which of them began the stalled poll.
    std::vector<std::chrono::steady_clock::time_point> frameRequests()
    {
        std::lock_guard lock(m_mutex);
        return m_frameRequests;
    }
    std::optional<std::size_t> stalledPoll()
    {
        std::lock_guard lock(m_mutex);
        return m_stalledPoll;
    }
    ScriptedDevice& wire() { return m_device; }
    const std::string& path() const { return m_device.path(); }

private:
    Bytes answer(std::uint8_t request)
    {
        std::lock_guard lock(m_mutex);
        if (request == protocol::kFrameRequest) {
            m_stalling = std::exchange(m_stallNext, false);
            if (m_stalling)
                m_stalledPoll = m_frameRequests.size();
            m_frameRequests.push_back(std::chrono::steady_clock::now());
            return m_frame;
        }
        if (m_stalling && (request == protocol::kX3 || request == protocol::kY4))
            return {};
        const auto value = m_registers.find(request);
        if (value == m_registers.end())
            return {0};
        return value->second ? Bytes{*value->second} : Bytes{};
    }

    std::mutex m_mutex;
    Bytes m_frame = frameOf(0);
    std::map<std::uint8_t, std::optional<std::uint8_t>> m_registers;
    bool m_stallNext = false;
    bool m_stalling = false;
    std::optional<std::size_t> m_stalledPoll;
    std::vector<std::chrono::steady_clock::time_point> m_frameRequests;
    ScriptedDevice m_device; // last: its thread uses the members above
};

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

TEST_F(PollingTest, TicksMissedDuringALongPollAreNotMadeUpAfterIt)
{
    using namespace std::chrono_literals;
    window.click("myButRun");
    ASSERT_TRUE(QTest::qWaitFor([&] { return device.frameRequests().size() >= 3; }, 10000));
    device.stallNextPoll();
    constexpr std::size_t kAfter = 10;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto stalled = device.stalledPoll();
            return stalled && device.frameRequests().size() > *stalled + 1 + kAfter;
        },
        20000));
    window.click("myButRun");

    const auto requests = device.frameRequests();
    const std::size_t catchUp = *device.stalledPoll() + 1;
    EXPECT_GE(requests[catchUp] - requests[catchUp - 1], 2 * kQuickReadTimeout)
        << "the stalled poll took its time";
    // Every tick missed meanwhile would come at once; only one may, and the
    // timer keeps to its 50 ms schedule from there. Lower bounds only: a
    // loaded machine can only stretch the gaps.
    for (std::size_t k = 1; k <= kAfter; ++k) {
        EXPECT_GE(requests[catchUp + k] - requests[catchUp], (k - 1) * 50ms)
            << "poll " << k << " after the first one following the stall";
    }
}

// The timer's polls as the meter counts them: the window that the clock
// closes shows its polls over ten, the closing one included.
TEST_F(PollingTest, MeterShowsTheTimersPollsOverTenOnceTheWindowCloses)
{
    // The poll that closes the window shows the meter before its exchanges,
    // so the field is set by the time its listeners hear of it.
    int inClosedWindow = 0;
    window.polls.then = [&](const PollRecord&) {
        if (inClosedWindow == 0 && !text("myText3").isEmpty())
            inClosedWindow = window.pollsDone();
    };
    window.click("myButRun");
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.pollsDone() >= 5; }, 10000));
    window.clock.advance(10.0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !text("myText3").isEmpty(); }, 10000));
    window.click("myButRun");
    window.polls.then = nullptr;

    EXPECT_EQ(static_cast<int>(device.wire().received().size() / 8), window.pollsDone());
    EXPECT_GE(inClosedWindow, 6);
    const QString closed = QString::number(inClosedWindow / 10.0, 'f', 1);
    EXPECT_EQ(text("myText3"), closed);
    // The next window began at 5010 (5000.25 + 10, cut to the second).
    const int inNextWindow = window.pollsDone() - inClosedWindow;
    window.clock.set(5019.999);
    window.click("pollOnceButton");
    EXPECT_EQ(text("myText3"), closed);
    window.clock.set(5020.0);
    window.click("pollOnceButton");
    EXPECT_EQ(text("myText3"), QString::number((inNextWindow + 2) / 10.0, 'f', 1));
}

// Each tick polls: while Run is on, the polls come at one timer's pace,
// however often it was turned on, and once it is off they stop.
class RunToggle : public PollingTest
{
protected:
    RunToggle()
    {
        window.polls.then = [this](const PollRecord& record) { starts.push_back(record.started); };
    }

    // No poll starts in two more ticks' time.
    void noMoreTicks(const char* what)
    {
        const std::size_t before = starts.size();
        ASSERT_TRUE(runPast(std::chrono::milliseconds(120)));
        EXPECT_EQ(starts.size(), before) << what;
    }

    // The next polls keep to one timer's schedule. The timer never makes up
    // a tick it missed, and a late tick is less than one interval late, so
    // any span of kSpan polls lasts at least kSpan - 1 intervals: a second
    // timer ticking alongside would halve that.
    void oneTimersPace(const char* what)
    {
        using namespace std::chrono_literals;
        constexpr std::size_t kSpan = 8;
        const std::size_t from = starts.size();
        ASSERT_TRUE(QTest::qWaitFor([&] { return starts.size() >= from + kSpan + 2; }, 20000))
            << what;
        // The first poll counted may be the last of a timer just stopped.
        for (std::size_t i = from + 1; i + kSpan < starts.size(); ++i)
            EXPECT_GE(starts[i + kSpan] - starts[i], (kSpan - 1) * 50ms) << what << ", poll " << i;
    }

    std::vector<std::chrono::steady_clock::time_point> starts;
};

TEST_F(RunToggle, OnOffOnLeavesExactlyOneTimerTicking)
{
    auto* run = window.widget<QAbstractButton>("myButRun");
    noMoreTicks("no tick before Run");

    run->setChecked(true);
    oneTimersPace("on");
    run->setChecked(false);
    noMoreTicks("off after on");
    run->setChecked(true);
    oneTimersPace("on again");
    run->setChecked(false);
    noMoreTicks("off again");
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
