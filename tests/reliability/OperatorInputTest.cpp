// SPDX-License-Identifier: MIT
// What an operator can do, as the session takes it: any device path, any
// command line, and the actions as fast and in any order.

#include "core/LinkStatus.h"
#include "core/WindowlessRig.h"
#include "pexa-sim/SimulatedDevice.h"
#include "protocol/DeviceProtocol.h"
#include "protocol/PollTable.h"
#include "support/BadPaths.h"
#include "support/ProcessState.h"
#include "support/QtPrinting.h"
#include "support/Sentinel.h"
#include "support/WireRecord.h"

#include <QTest>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <random>

using namespace pexa;
using namespace pexa::test;
using namespace std::chrono_literals;
using sim::SimulatedDevice;

namespace {

const QString kOpened = QStringLiteral("attempting to open port\rport opened\r");
const Bytes kPoll(protocol::kPollRequests.begin(), protocol::kPollRequests.end());
const Bytes kGet{0, 1};

class OperatorInput : public ::testing::Test, protected SessionRig
{
protected:
    OperatorInput() { session.start(); }
    qsizetype openAttempts() const
    {
        return console.text.count(QStringLiteral("attempting to open port\r"));
    }
};

TEST_F(OperatorInput, BadDevicePathsGivenWhileRunningEachReportTheirReasonAtEveryTick)
{
    SimulatedDevice device;
    const BadPathScene scene(device.slavePath());
    session.setDevicePath("/nonexistent/pexa-warm-up");
    session.run(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return openAttempts() >= 2; }, 5000));
    const auto descriptors = descriptorTargets();

    for (const BadPath& bad : badDevicePaths()) {
        SCOPED_TRACE(bad.name);
        const std::string path = bad.make(scene);
        const QString failure =
            QStringLiteral("attempting to open port\rcouldn't open port for device %1\r"
                           "reason: %2\r")
                .arg(QString::fromStdString(path), QString::fromUtf8(std::strerror(bad.error)));
        // Between ticks, as the operator's edit comes: every tick from here
        // on sees the whole path.
        session.setDevicePath(path);
        const qsizetype before = console.text.size();
        const qsizetype ticks = openAttempts();
        ASSERT_TRUE(QTest::qWaitFor([&] { return openAttempts() >= ticks + 3; }, 5000));
        const QString reported = console.text.mid(before);
        EXPECT_EQ(reported, failure.repeated(reported.count(QStringLiteral("attempting"))));
        EXPECT_EQ(status.last.state(), LinkStatus::State::OpenFailed);
    }
    EXPECT_EQ(descriptorTargets(), descriptors) << "every failed open closed what it opened";

    // A good path given after all of them opens at the next tick.
    session.setDevicePath(device.slavePath());
    const qsizetype before = console.text.size();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return receivedCount(device.log().events()) >= 2 * kPoll.size(); }, 10000));
    session.run(false);
    EXPECT_EQ(console.text.mid(before), kOpened);

    // The meter counted every tick; each tried to open until one opened, and
    // from then on each polled. One more poll closes its window.
    const int ticks = static_cast<int>(openAttempts()) - 1 + polls.count;
    clock.advance(10.0);
    session.poll();
    EXPECT_EQ(pollRate.shown(), QString::number((ticks + 1) / 10.0, 'f', 1))
        << "one open attempt each tick";
}

TEST_F(OperatorInput, TenThousandCharacterCommandGoesOutWhole)
{
    SimulatedDevice device;
    session.setDevicePath(device.slavePath());
    // Lower-case letters only: none is a request the device would answer.
    QString line;
    Bytes expected;
    for (int i = 0; i < 10'000; ++i) {
        const char letter = static_cast<char>('a' + i % 26);
        line += QLatin1Char(letter);
        expected.push_back(static_cast<std::uint8_t>(letter));
    }
    expected.push_back('\r');
    static_cast<void>(session.send(line));

    EXPECT_TRUE(device.log().waitFor(
        [&](const auto& events) { return receivedCount(events) >= expected.size(); }, 10s));
    EXPECT_EQ(requestsTaken(device.log()), expected);
    EXPECT_EQ(console.text, kOpened);
}

struct CommandCase
{
    const char* name;
    QString command;
    Bytes wire; // without the closing carriage return
};

void PrintTo(const CommandCase& c, std::ostream* out)
{
    *out << c.name;
}

class OddCommandTest : public OperatorInput, public ::testing::WithParamInterface<CommandCase>
{
};

TEST_P(OddCommandTest, GoesOutAsValidUtf8WithAReplacementForEachLoneSurrogate)
{
    SimulatedDevice device;
    session.setDevicePath(device.slavePath());
    static_cast<void>(session.send(GetParam().command));

    Bytes expected = GetParam().wire;
    expected.push_back('\r');
    EXPECT_TRUE(device.log().waitFor(
        [&](const auto& events) { return receivedCount(events) >= expected.size(); }, 10s));
    EXPECT_EQ(requestsTaken(device.log()), expected);
    EXPECT_EQ(console.text, kOpened);
}

QString controlCharacters()
{
    QString text;
    for (char16_t c = 0; c < 0x20; ++c)
        text += QChar(c);
    return text + QChar(0x7F);
}

Bytes controlBytes()
{
    Bytes bytes;
    for (std::uint8_t c = 0; c < 0x20; ++c)
        bytes.push_back(c);
    bytes.push_back(0x7F);
    return bytes;
}

// Together U+1F600; apart, each is U+FFFD (EF BF BD) on the wire.
const QChar kHigh(0xD83D), kLow(0xDE00);

INSTANTIATE_TEST_SUITE_P(
    Commands, OddCommandTest,
    ::testing::Values(
        CommandCase{"ControlCharacters", controlCharacters(), controlBytes()},
        CommandCase{"LoneLowSurrogate", QString(kLow) + QLatin1Char('y'), {0xEF, 0xBF, 0xBD, 'y'}},
        CommandCase{
            "HighSurrogateAtTheEnd", QLatin1Char('z') + QString(kHigh), {'z', 0xEF, 0xBF, 0xBD}},
        CommandCase{"PairInReverse", QString(kLow) + kHigh, {0xEF, 0xBF, 0xBD, 0xEF, 0xBF, 0xBD}},
        CommandCase{"HighBeforeAPair",
                    QString(kHigh) + kHigh + kLow,
                    {0xEF, 0xBF, 0xBD, 0xF0, 0x9F, 0x98, 0x80}},
        CommandCase{"SurrogatesAmongControls",
                    QString(QChar(0x1B)) + kLow + QChar(0x07) + kHigh + QChar(0x7F),
                    {0x1B, 0xEF, 0xBF, 0xBD, 0x07, 0xEF, 0xBF, 0xBD, 0x7F}}),
    [](const auto& info) { return std::string(info.param.name); });

// The requests as whole polls and gets; false when anything else is there.
bool countExchanges(const Bytes& requests, int& polls, int& gets)
{
    polls = gets = 0;
    for (auto at = requests.begin(); at != requests.end();) {
        const auto rest = static_cast<std::size_t>(requests.end() - at);
        if (rest >= kPoll.size() && std::equal(kPoll.begin(), kPoll.end(), at)) {
            ++polls;
            at += static_cast<std::ptrdiff_t>(kPoll.size());
        } else if (rest >= kGet.size() && std::equal(kGet.begin(), kGet.end(), at)) {
            ++gets;
            at += static_cast<std::ptrdiff_t>(kGet.size());
        } else {
            return false;
        }
    }
    return true;
}

TEST_F(OperatorInput, ActionsTakenInRapidAlternationLeaveNoStrayTimer)
{
    SimulatedDevice device;
    session.setDevicePath(device.slavePath());

    enum class Action
    {
        Run,
        Poll,
        Open,
        Get
    };
    constexpr std::array kActions{Action::Run, Action::Poll, Action::Open, Action::Get};
    std::mt19937 random(2024);
    bool running = false;
    int pollClicks = 0;
    int getClicks = 0;
    bool ticked = false;
    for (int press = 0; press < 400; ++press) {
        switch (kActions.at(random() % std::size(kActions))) {
        case Action::Run:
            running = !running;
            session.run(running);
            break;
        case Action::Poll:
            session.poll();
            ++pollClicks;
            break;
        case Action::Open:
            static_cast<void>(session.open(device.slavePath()));
            break;
        case Action::Get:
            static_cast<void>(session.get());
            ++getClicks;
            break;
        }
        // Now and then the event loop runs, long enough for ticks while on;
        // the first time with Run on, until the timer has surely ticked.
        if (random() % 8 == 0) {
            const int before = polls.count;
            QTest::qWait(static_cast<int>(random() % 120));
            if (running && !ticked)
                ticked = QTest::qWaitFor([&] { return polls.count > before; }, 5000);
        }
    }
    if (running)
        session.run(false);

    int pollsMade = 0;
    int gets = 0;
    const Bytes requests = requestsTaken(device.log());
    ASSERT_TRUE(countExchanges(requests, pollsMade, gets)) << "only whole polls and gets";
    std::printf("%d polls (%d clicked, %d on the timer), %d gets\n", pollsMade, pollClicks,
                pollsMade - pollClicks, gets);
    EXPECT_EQ(gets, getClicks);
    EXPECT_GT(pollsMade, pollClicks) << "the timer ticked in between";
    EXPECT_EQ(pollsMade, polls.count);

    // The poll timer stops: no tick is counted by the meter, whose window
    // the clock has closed, nor polls, in two ticks' time.
    clock.advance(10.0);
    ASSERT_TRUE(runPast(120ms));
    EXPECT_EQ(pollRate.shown(), QString()) << "no tick after Run is off";
    EXPECT_EQ(requestsTaken(device.log()).size(), requests.size()) << "no poll after Run is off";
    EXPECT_EQ(console.text, kOpened);
}

} // namespace
