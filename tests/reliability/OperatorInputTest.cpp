// SPDX-License-Identifier: MIT
// What an operator can do to the window: type any device path, send any
// command line, and press the buttons as fast and in any order.

#include "pexa-sim/SimulatedDevice.h"
#include "protocol/DeviceProtocol.h"
#include "protocol/PollTable.h"
#include "support/BadPaths.h"
#include "support/ProcessState.h"
#include "support/QtPrinting.h"
#include "support/Sentinel.h"
#include "support/TestWindow.h"
#include "support/WireRecord.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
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

// Replaces the field's text by typing, as the operator does. keyClicks
// knows only ASCII; any other character comes as a key event carrying its
// text, as a keyboard layout or input method gives it.
void typeInto(QLineEdit* field, const QString& text)
{
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Backspace);
    for (const QChar c : text) {
        if (c.unicode() < 0x80)
            QTest::keyClicks(field, QString(c));
        else
            QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// Replaces the field's text with a paste.
void pasteInto(QLineEdit* field, const QString& text)
{
    QGuiApplication::clipboard()->setText(text);
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(field->text(), text);
}

TEST(OperatorInput, BadDevicePathsTypedWhileRunningEachReportTheirReasonAtEveryTick)
{
    SimulatedDevice device;
    const BadPathScene scene(device.slavePath());
    TestWindow window;
    auto* field = window.widget<QLineEdit>("deviceTextField");
    typeInto(field, QStringLiteral("/nonexistent/pexa-warm-up"));
    window.click("myButRun");
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.openAttempts() >= 2; }, 5000));
    const auto descriptors = descriptorTargets();

    for (const BadPath& bad : badDevicePaths()) {
        SCOPED_TRACE(bad.name);
        const QString path = QString::fromStdString(bad.make(scene));
        const QString failure =
            QStringLiteral("attempting to open port\rcouldn't open port for device %1\r"
                           "reason: %2\r")
                .arg(path, QString::fromUtf8(std::strerror(bad.error)));
        // Typing runs no event loop: every tick from here on sees the whole path.
        typeInto(field, path);
        ASSERT_EQ(field->text(), path);
        const qsizetype before = window.console().size();
        const qsizetype ticks = window.openAttempts();
        ASSERT_TRUE(QTest::qWaitFor([&] { return window.openAttempts() >= ticks + 3; }, 5000));
        const QString reported = window.console().mid(before);
        EXPECT_EQ(reported, failure.repeated(reported.count(QStringLiteral("attempting"))));
        EXPECT_TRUE(window.linkShown().startsWith(QStringLiteral("couldn't open ")));
    }
    EXPECT_EQ(descriptorTargets(), descriptors) << "every failed open closed what it opened";

    // A good path typed after all of them opens at the next tick.
    typeInto(field, QString::fromStdString(device.slavePath()));
    const qsizetype before = window.console().size();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return receivedCount(device.log().events()) >= 2 * kPoll.size(); }, 10000));
    window.click("myButRun");
    EXPECT_EQ(window.console().mid(before), kOpened);

    // The meter counted every tick; each tried to open until one opened, and
    // from then on each polled. One more poll closes its window.
    const int ticks = static_cast<int>(window.openAttempts()) - 1 + window.pollsDone();
    window.clock.advance(10.0);
    window.click("pollOnceButton");
    EXPECT_EQ(window.widget<QLineEdit>("myText3")->text(),
              QString::number((ticks + 1) / 10.0, 'f', 1))
        << "one open attempt each tick";
}

TEST(OperatorInput, TenThousandCharacterCommandGoesOutWhole)
{
    SimulatedDevice device;
    TestWindow window;
    window.setDevicePath(QString::fromStdString(device.slavePath()));
    // Lower-case letters only: none is a request the device would answer.
    QString line;
    Bytes expected;
    for (int i = 0; i < 10'000; ++i) {
        const char letter = static_cast<char>('a' + i % 26);
        line += QLatin1Char(letter);
        expected.push_back(static_cast<std::uint8_t>(letter));
    }
    expected.push_back('\r');
    // Pasted: typed key by key, the field's layout alone would take seconds.
    pasteInto(window.widget<QLineEdit>("inputTextField"), line);
    window.click("sendButton");

    EXPECT_TRUE(device.log().waitFor(
        [&](const auto& events) { return receivedCount(events) >= expected.size(); }, 10s));
    EXPECT_EQ(requestsTaken(device.log()), expected);
    EXPECT_EQ(window.console(), kOpened);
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

class OddCommandTest : public ::testing::TestWithParam<CommandCase>
{
};

TEST_P(OddCommandTest, GoesOutAsValidUtf8WithAReplacementForEachLoneSurrogate)
{
    SimulatedDevice device;
    TestWindow window;
    window.setDevicePath(QString::fromStdString(device.slavePath()));
    // Pasted, as no key types most of these.
    pasteInto(window.widget<QLineEdit>("inputTextField"), GetParam().command);
    window.click("sendButton");

    Bytes expected = GetParam().wire;
    expected.push_back('\r');
    EXPECT_TRUE(device.log().waitFor(
        [&](const auto& events) { return receivedCount(events) >= expected.size(); }, 10s));
    EXPECT_EQ(requestsTaken(device.log()), expected);
    EXPECT_EQ(window.widget<QLineEdit>("inputTextField")->text(), GetParam().command);
    EXPECT_EQ(window.console(), kOpened);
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

TEST(OperatorInput, ButtonsPressedInRapidAlternationLeaveNoStrayTimer)
{
    SimulatedDevice device;
    TestWindow window;
    window.setDevicePath(QString::fromStdString(device.slavePath()));
    auto* run = window.widget<QAbstractButton>("myButRun");

    constexpr std::array kButtons{"myButRun", "pollOnceButton", "openButton", "getButton"};
    std::mt19937 random(2024);
    int pollClicks = 0;
    int getClicks = 0;
    bool ticked = false;
    for (int press = 0; press < 400; ++press) {
        const std::string button = kButtons[random() % std::size(kButtons)];
        window.click(button.c_str());
        if (button == "pollOnceButton")
            ++pollClicks;
        if (button == "getButton")
            ++getClicks;
        // Now and then the event loop runs, long enough for ticks while on;
        // the first time with Run on, until the timer has surely ticked.
        if (random() % 8 == 0) {
            const int polls = window.pollsDone();
            QTest::qWait(static_cast<int>(random() % 120));
            if (run->isChecked() && !ticked)
                ticked = QTest::qWaitFor([&] { return window.pollsDone() > polls; }, 5000);
        }
    }
    if (run->isChecked())
        window.click("myButRun");
    ASSERT_FALSE(run->isChecked());

    int polls = 0;
    int gets = 0;
    const Bytes requests = requestsTaken(device.log());
    ASSERT_TRUE(countExchanges(requests, polls, gets)) << "only whole polls and gets";
    std::printf("%d polls (%d clicked, %d on the timer), %d gets\n", polls, pollClicks,
                polls - pollClicks, gets);
    EXPECT_EQ(gets, getClicks);
    EXPECT_GT(polls, pollClicks) << "the timer ticked in between";
    EXPECT_EQ(polls, window.pollsDone());

    // The poll timer stops: no tick is counted by the meter, whose window
    // the clock has closed, nor polls, in two ticks' time.
    window.clock.advance(10.0);
    ASSERT_TRUE(runPast(120ms));
    EXPECT_EQ(window.widget<QLineEdit>("myText3")->text(), QString()) << "no tick after Run is off";
    EXPECT_EQ(requestsTaken(device.log()).size(), requests.size()) << "no poll after Run is off";
    EXPECT_EQ(window.console(), kOpened);
}

} // namespace
