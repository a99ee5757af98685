// SPDX-License-Identifier: MIT
// One poll, Get, Run's timer and the meter as a front end without a window
// drives them, against a device played on a pty: the wire, and what the
// frame and value sinks and the poll's listeners were given.

#include "PollingDevice.h"
#include "core/LinkStatus.h"
#include "core/PollRecord.h"
#include "core/WindowlessRig.h"
#include "protocol/DeviceProtocol.h"
#include "protocol/PollTable.h"
#include "support/QuickReadTimeout.h"
#include "support/Sentinel.h"

#include <QString>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

using namespace pexa;
using namespace pexa::test;
using protocol::DeviceValue;

namespace {

class PollingSessionTest : public ::testing::Test, protected SessionRig
{
protected:
    void SetUp() override
    {
        session.start();
        ASSERT_TRUE(session.open(device.path()).succeeded());
        ASSERT_EQ(console.text, "attempting to open port\rport opened\r");
    }

    Device device;
};

TEST_F(PollingSessionTest, EachPollAndGetSendsExactlyItsRequests)
{
    session.poll();
    session.poll();
    static_cast<void>(session.get());
    session.poll();

    const Bytes poll{0x41, 0x02, 0x03, 0x04, 0x05, 0x06, 0x0E, 0x0F};
    Bytes expected;
    for (const Bytes& part : {poll, poll, Bytes{0x00, 0x01}, poll})
        expected.insert(expected.end(), part.begin(), part.end());
    EXPECT_EQ(device.wire().received(), expected);
}

TEST_F(PollingSessionTest, FrameReachesItsSinkAndTheListeners)
{
    device.setFrame(frameOf(7));
    session.poll();
    EXPECT_EQ(frame.last, frameOf(7));
    ASSERT_TRUE(polls.last);
    EXPECT_EQ(polls.last->frame, frameOf(7));
    EXPECT_EQ(console.text, "attempting to open port\rport opened\r") << "polling writes nothing";
}

TEST_F(PollingSessionTest, ShortFrameIsNoFrameAndItsBytesAreKept)
{
    device.setFrame(frameOf(3));
    session.poll();
    device.setFrame(frameOf(9, 255));
    session.poll();
    EXPECT_EQ(frame.last, frameOf(3)) << "the sink keeps the last whole frame";
    ASSERT_TRUE(polls.last);
    EXPECT_EQ(polls.last->frame, frameOf(9, 255)) << "what the poll read, for its listeners";
    device.setFrame(frameOf(11));
    session.poll();
    EXPECT_EQ(frame.last, frameOf(11));
    EXPECT_EQ(polls.last->frame, frameOf(11));
}

TEST_F(PollingSessionTest, ExtraFrameBytesBecomeTheRegisterValuesOfThatPoll)
{
    // 300 bytes: the frame read takes 256, and the register reads of the
    // same poll take bytes 256 on; the exchanges never resynchronise.
    Bytes reply = frameOf(0);
    const Bytes extra{0x94, 0x7F, 0x80, 0xC8, 0xFF, 0x02, 0x01};
    reply.insert(reply.end(), extra.begin(), extra.end());
    reply.resize(300, 0x33);
    device.setFrame(reply);
    session.poll();

    EXPECT_EQ(frame.last, frameOf(0));
    EXPECT_EQ(values.of(DeviceValue::Bit7), 1);
    EXPECT_EQ(values.of(DeviceValue::Bit2), 1);
    EXPECT_EQ(values.of(DeviceValue::Bit4), 1);
    EXPECT_EQ(values.of(DeviceValue::X3), 127);
    EXPECT_EQ(values.of(DeviceValue::Y4), -128);
    EXPECT_EQ(values.of(DeviceValue::X5), 200);
    EXPECT_EQ(values.of(DeviceValue::Y6), -1);
    EXPECT_EQ(values.of(DeviceValue::Z), 258);
}

TEST_F(PollingSessionTest, RegisterWithoutReplyLeavesItsValueAlone)
{
    device.setRegister(5, 0x40);
    device.setRegister(3, 0x10);
    session.poll();
    device.setRegister(5, std::nullopt);
    device.setRegister(3, 0x20);
    device.setRegister(15, std::nullopt);
    session.poll();
    EXPECT_EQ(values.of(DeviceValue::X5), 0x40);
    EXPECT_EQ(values.of(DeviceValue::X3), 0x20) << "the other values of the poll still come";
    EXPECT_EQ(values.of(DeviceValue::Z), 0) << "Z needs both of its bytes";
}

TEST_F(PollingSessionTest, RunPollsOnTheTimerUntilTurnedOff)
{
    session.run(true);
    constexpr std::size_t kPoll = protocol::kPollRequests.size();
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return device.wire().received().size() >= kPoll * 3; }, 10000))
        << "several polls on the timer";
    session.run(false);
    const auto afterStop = device.wire().received().size();
    QTest::qWait(150);
    EXPECT_EQ(device.wire().received().size(), afterStop) << "no poll after Run is off";
    EXPECT_GE(afterStop, kPoll * 3);
    EXPECT_EQ(afterStop % kPoll, 0U) << "whole polls only";
    EXPECT_EQ(polls.count, static_cast<int>(afterStop / kPoll));
}

TEST_F(PollingSessionTest, TicksMissedDuringALongPollAreNotMadeUpAfterIt)
{
    using namespace std::chrono_literals;
    session.run(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return device.frameRequests().size() >= 3; }, 10000));
    device.stallNextPoll();
    constexpr std::size_t kAfter = 10;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto stalled = device.stalledPoll();
            return stalled && device.frameRequests().size() > *stalled + 1 + kAfter;
        },
        20000));
    session.run(false);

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
TEST_F(PollingSessionTest, MeterShowsTheTimersPollsOverTenOnceTheWindowCloses)
{
    // The poll that closes the window shows the meter before its exchanges,
    // so its figure is shown by the time its listeners hear of it.
    int inClosedWindow = 0;
    polls.then = [&](const PollRecord&) {
        if (inClosedWindow == 0 && pollRate.last)
            inClosedWindow = polls.count;
    };
    session.run(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return polls.count >= 5; }, 10000));
    clock.advance(10.0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pollRate.last.has_value(); }, 10000));
    session.run(false);
    polls.then = nullptr;

    EXPECT_EQ(static_cast<int>(device.wire().received().size() / 8), polls.count);
    EXPECT_GE(inClosedWindow, 6);
    const QString closed = QString::number(inClosedWindow / 10.0, 'f', 1);
    EXPECT_EQ(pollRate.shown(), closed);
    // The next window began at 5010 (5000.25 + 10, cut to the second).
    const int inNextWindow = polls.count - inClosedWindow;
    clock.set(5019.999);
    session.poll();
    EXPECT_EQ(pollRate.shown(), closed);
    clock.set(5020.0);
    session.poll();
    EXPECT_EQ(pollRate.shown(), QString::number((inNextWindow + 2) / 10.0, 'f', 1));
}

// Each tick polls: while Run is on, the polls come at one timer's pace,
// however often it was turned on, and once it is off they stop.
class RunToggle : public PollingSessionTest
{
protected:
    RunToggle()
    {
        polls.then = [this](const PollRecord& record) { starts.push_back(record.started); };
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
    noMoreTicks("no tick before Run");

    session.run(true);
    oneTimersPace("on");
    session.run(false);
    noMoreTicks("off after on");
    session.run(true);
    oneTimersPace("on again");
    session.run(false);
    noMoreTicks("off again");
}

class PollingWithoutDevice : public ::testing::Test, protected SessionRig
{
protected:
    qsizetype openAttempts() const
    {
        return console.text.count(QStringLiteral("attempting to open port\r"));
    }
};

TEST_F(PollingWithoutDevice, EveryTickTriesToOpenAndTheMeterStillCounts)
{
    session.start();
    session.setDevicePath("/nonexistent/pexa-device");
    session.run(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return openAttempts() >= 3; }, 10000));
    session.run(false);

    const QString attempt = QStringLiteral(
        "attempting to open port\rcouldn't open port for device /nonexistent/pexa-device\r"
        "reason: No such file or directory\r");
    const qsizetype attempts = console.text.count(attempt);
    EXPECT_GE(attempts, 3);
    EXPECT_EQ(console.text, attempt.repeated(attempts));
    EXPECT_EQ(values.of(DeviceValue::X3), std::nullopt);
    EXPECT_EQ(status.last.state(), LinkStatus::State::OpenFailed);
    EXPECT_EQ(status.last.path(), "/nonexistent/pexa-device");
    EXPECT_EQ(status.last.failureReason(), "No such file or directory");
    // Every tick counted in the meter: the closing poll shows them over ten.
    clock.advance(10.0);
    session.poll();
    EXPECT_EQ(pollRate.shown(), QString::number(static_cast<double>(attempts + 1) / 10.0, 'f', 1));
}

} // namespace
