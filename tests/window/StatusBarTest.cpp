// SPDX-License-Identifier: MIT
// The status bar: which device is held, why an open failed, and how the
// polls on the held device fare.

#include "protocol/PollTable.h"
#include "support/EventCounter.h"
#include "support/PtyPair.h"
#include "support/ScriptedDevice.h"
#include "support/TestWindow.h"
#include "widgets/ElidingLabel.h"
#include "widgets/Elision.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QStatusBar>
#include <QStringList>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include <termios.h>

using namespace pexa;
using namespace pexa::test;

namespace {

QString shown(TestWindow& window, const char* label)
{
    auto* widget = window.widget<QLabel>(label);
    return widget && widget->isVisible() ? widget->text() : QString();
}

// A device that sends whole frames and answers every register.
std::vector<std::uint8_t> wholeFramesAndEveryRegister(std::uint8_t request)
{
    // NOLINTNEXTLINE(modernize-return-braced-init-list): braces would give a two-byte list
    return request == protocol::kFrameRequest ? std::vector<std::uint8_t>(256, 0x11)
                                              : std::vector<std::uint8_t>{0x01};
}

TEST(StatusBarTest, NamesTheDeviceHeldOrWhyItCouldNotBeOpened)
{
    TestWindow window;
    ASSERT_NE(window.widget<QStatusBar>("statusbar"), nullptr);
    EXPECT_EQ(shown(window, "linkStatusLabel"), "no device");

    window.setDevicePath(QStringLiteral("/dev/pexa-no-such-device"));
    window.click("openButton");
    EXPECT_EQ(shown(window, "linkStatusLabel"),
              "couldn't open /dev/pexa-no-such-device: No such file or directory");
    EXPECT_EQ(shown(window, "linkHealthLabel"), QString()) << "no health without a device";

    PtyPair pty;
    const QString path = QString::fromStdString(pty.slavePath());
    window.setDevicePath(path);
    window.click("openButton");
    EXPECT_EQ(shown(window, "linkStatusLabel"), path + QStringLiteral(" · 57600 baud"));
}

TEST(StatusBarTest, CountsPollsWholeAndShortFramesAndSilentRegistersSinceTheOpen)
{
    // Polls 1 and 3 get a whole frame, poll 2 a short one; register 5 never
    // answers.
    std::atomic<int> frames = 0;
    ScriptedDevice device([&](std::uint8_t request) -> std::vector<std::uint8_t> {
        if (request == protocol::kFrameRequest)
            // NOLINTNEXTLINE(modernize-return-braced-init-list): braces would give a two-byte list
            return std::vector<std::uint8_t>(++frames == 2 ? 100 : 256, 0x11);
        if (request == protocol::kX5)
            return {};
        return {0x01};
    });
    TestWindow window;
    window.setDevicePath(QString::fromStdString(device.path()));
    window.click("openButton");
    EXPECT_EQ(
        shown(window, "linkHealthLabel"),
        "polls 0 · frames 0 · short 0 · timed out 0 · lost 0 · out of step 0 · last poll 0 ms");

    for (int poll = 0; poll < 3; ++poll)
        window.click("pollOnceButton");
    const QRegularExpression expected(
        QStringLiteral("^polls 3 · frames 2 · short 1 · timed out 3 · lost 0 · out of step 0 · "
                       "last poll (\\d+) ms$"));
    // Polls closer together than the status bar's refresh show their last
    // figures a moment later.
    (void)QTest::qWaitFor(
        [&] { return expected.match(shown(window, "linkHealthLabel")).hasMatch(); }, 5000);
    const QString health = shown(window, "linkHealthLabel");
    const auto match = expected.match(health);
    ASSERT_TRUE(match.hasMatch()) << health.toStdString();
    // The silent register costs a whole read time-out.
    const auto almostATimeOut = std::chrono::duration<double, std::milli>(kQuickReadTimeout) * 0.9;
    EXPECT_GE(match.captured(1).toInt(), almostATimeOut.count()) << health.toStdString();
}

// A device gone without a removal notice (the simulator stopped, an adapter
// that went quietly) is shown as soon as an exchange meets its hang-up,
// though the handle is let go only by the next open step; its reads count as
// lost, not as timed out.
struct HangUpCase
{
    const char* name;
    const char* button;
    std::string health; // the start of the health text after the click
};

void PrintTo(const HangUpCase& c, std::ostream* out)
{
    *out << c.name;
}

class HungUpLineTest : public ::testing::TestWithParam<HangUpCase>
{
};

TEST_P(HungUpLineTest, TheExchangeThatMeetsTheHangUpShowsIt)
{
    const auto& c = GetParam();
    ScriptedDevice device(wholeFramesAndEveryRegister);
    TestWindow window;
    const QString path = QString::fromStdString(device.path());
    window.setDevicePath(path);
    window.click("pollOnceButton");
    ASSERT_EQ(shown(window, "linkStatusLabel"), path + QStringLiteral(" · 57600 baud"));

    device.hangUp();
    window.click(c.button);
    EXPECT_EQ(shown(window, "linkStatusLabel"), path + QStringLiteral(" · hung up"));
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return shown(window, "linkHealthLabel").startsWith(QString::fromStdString(c.health));
    })) << shown(window, "linkHealthLabel").toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Exchanges, HungUpLineTest,
    ::testing::Values(
        HangUpCase{"Poll", "pollOnceButton",
                   "polls 2 · frames 1 · short 1 · timed out 0 · lost " +
                       std::to_string(protocol::kPollReplyCount) + " · "},
        HangUpCase{"Get", "getButton", "polls 1 · frames 1 · short 0 · timed out 0 · lost 0 · "},
        HangUpCase{"Send", "sendButton", "polls 1 · frames 1 · short 0 · timed out 0 · lost 0 · "}),
    [](const auto& info) { return info.param.name; });

// On a line left cooked, a reply byte that is the end-of-file character ends
// its read with nothing, as end of input: the device is still there, held,
// and opened once.
TEST(CookedLineTest, AReplyOfTheEndOfFileCharacterIsNoHangUp)
{
    ScriptedDevice device([](std::uint8_t) { return std::vector<std::uint8_t>{0x04}; });
    termios cooked = device.pty().settings();
    cooked.c_lflag |= ICANON;
    cooked.c_cc[VEOF] = 0x04;
    device.pty().setSettings(cooked);
    TestWindow window;
    const QString path = QString::fromStdString(device.path());
    window.setDevicePath(path);

    window.click("pollOnceButton");
    window.click("pollOnceButton");
    EXPECT_EQ(shown(window, "linkStatusLabel"), path + QStringLiteral(" · 57600 baud"));
    EXPECT_EQ(window.openAttempts(), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return shown(window, "linkHealthLabel").startsWith("polls 2 · frames 0 · short 2 · ");
    })) << shown(window, "linkHealthLabel").toStdString();
}

// The protocol never finds its step again: a reply read in the place of
// another shifts every one after it. Each device below is out of step for
// some polls and then, its surplus used up by a missing reply, in step.
// A frame reply of this many samples, or one with bytes to spare.
std::vector<std::uint8_t> samples(std::size_t count)
{
    std::vector<std::uint8_t> bytes(count, 0x11);
    return bytes;
}

// A request byte and the poll it came in, numbered from 1.
struct PollRequest
{
    std::uint8_t byte;
    int poll;
};

struct OutOfStepCase
{
    const char* name;
    std::vector<std::uint8_t> (*reply)(const PollRequest& request);
    int pollsOutOfStep;
};

class OutOfStepTest : public ::testing::TestWithParam<OutOfStepCase>
{
};

TEST_P(OutOfStepTest, WarnsWhileThePollsReadRepliesOutOfStep)
{
    const auto& c = GetParam();
    std::atomic<int> poll = 0;
    ScriptedDevice device([&](std::uint8_t request) {
        if (request == protocol::kFrameRequest)
            ++poll;
        return c.reply({.byte = request, .poll = poll});
    });
    TestWindow window;
    window.setDevicePath(QString::fromStdString(device.path()));
    window.click("openButton");
    EXPECT_EQ(shown(window, "outOfStepLabel"), QString());

    for (int i = 1; i <= c.pollsOutOfStep; ++i) {
        window.click("pollOnceButton");
        EXPECT_EQ(shown(window, "outOfStepLabel"), "replies out of step") << "poll " << i;
    }
    window.click("pollOnceButton");
    EXPECT_EQ(shown(window, "outOfStepLabel"), QString()) << "a poll in step clears the warning";
    const QString health = QStringLiteral("polls %1 · frames %1 · short 0 · timed out 0 · lost 0 · "
                                          "out of step %2 · ")
                               .arg(c.pollsOutOfStep + 1)
                               .arg(c.pollsOutOfStep);
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return shown(window, "linkHealthLabel").startsWith(health);
    })) << shown(window, "linkHealthLabel").toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Devices, OutOfStepTest,
    ::testing::Values(
        // One frame byte too many is found before the next request goes out;
        // the first X level request goes unanswered.
        OutOfStepCase{"SurplusFrameByte",
                      [](const PollRequest& request) -> std::vector<std::uint8_t> {
                          if (request.byte == protocol::kFrameRequest)
                              return samples(request.poll == 1 ? 257 : 256);
                          if (request.byte == protocol::kX5 && request.poll == 1)
                              return {};
                          return {0x01};
                      },
                      1},
        // A byte too many after the poll's last reply is found only once the
        // poll is over; the next poll starts with it and its frame is a byte
        // short.
        OutOfStepCase{"SurplusAfterTheLastReply",
                      [](const PollRequest& request) -> std::vector<std::uint8_t> {
                          if (request.byte == protocol::kFrameRequest)
                              return samples(request.poll == 2 ? 255 : 256);
                          if (request.byte == protocol::kLastPollRegister && request.poll == 1)
                              return {0x01, 0x01};
                          return {0x01};
                      },
                      2}),
    [](const auto& info) { return std::string(info.param.name); });

// The health's tip tells where a poll's time went: its bytes on the wire at
// 57600 baud (a frame request and its 256 bytes, each register of the poll
// table a byte each way) and the time its replies took to start. A
// device slow to start each reply has the tip say what that usually means.
struct PollTimeCase
{
    const char* name;
    std::chrono::milliseconds replyDelay; // before each reply
    bool waitingDominates;
};

void PrintTo(const PollTimeCase& c, std::ostream* out)
{
    *out << c.name;
}

class PollTimeTest : public ::testing::TestWithParam<PollTimeCase>
{
};

TEST_P(PollTimeTest, TheHealthTipSplitsThePollsTimeIntoWireAndWaiting)
{
    const auto& c = GetParam();
    ScriptedDevice device([&](std::uint8_t request) {
        std::this_thread::sleep_for(c.replyDelay);
        return wholeFramesAndEveryRegister(request);
    });
    TestWindow window;
    window.setDevicePath(QString::fromStdString(device.path()));
    window.click("openButton");
    auto* health = window.widget<QLabel>("linkHealthLabel");
    EXPECT_FALSE(health->toolTip().contains(QStringLiteral("Last poll")))
        << "no poll, no time to tell of";

    constexpr int kPolls = 3;
    for (int poll = 0; poll < kPolls; ++poll)
        window.click("pollOnceButton");
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return shown(window, "linkHealthLabel").startsWith(QStringLiteral("polls 3 · frames 3 ·"));
    })) << shown(window, "linkHealthLabel").toStdString();

    const QString tip = health->toolTip();
    constexpr double kMsASecond = 1000.0;
    const QString wire = QRegularExpression::escape(
        QString::number(protocol::kPollWireSeconds * kMsASecond, 'f', 1));
    const QRegularExpression split(
        QStringLiteral(
            "\\nLast poll: %1 ms on the wire, ([0-9.]+) ms waiting for replies to start\\n"
            "Since the open: on the wire p50 %1 ms, p99 %1 ms; "
            "waiting p50 ([0-9.]+) ms, p99 ([0-9.]+) ms(\\n|$)")
            .arg(wire));
    const auto match = split.match(tip);
    ASSERT_TRUE(match.hasMatch()) << tip.toStdString();
    // Every reply started no sooner than its delay.
    const double leastWait = static_cast<double>(protocol::kPollReplyCount) *
                             std::chrono::duration<double, std::milli>(c.replyDelay).count();
    EXPECT_GE(match.captured(1).toDouble(), leastWait) << tip.toStdString();
    EXPECT_GE(match.captured(2).toDouble(), leastWait * 0.99) << tip.toStdString();
    EXPECT_GE(match.captured(3).toDouble(), match.captured(2).toDouble()) << tip.toStdString();
    EXPECT_EQ(tip.contains(QStringLiteral("an adapter that holds replies back")),
              c.waitingDominates)
        << tip.toStdString();
    EXPECT_FALSE(tip.contains(QStringLiteral("Make line fast")))
        << "a pty is no FTDI adapter: " << tip.toStdString();
    EXPECT_TRUE(tip.startsWith(QStringLiteral("Since the device was opened: polls, whole frames")))
        << "what the counts are still comes first: " << tip.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Devices, PollTimeTest,
                         ::testing::Values(PollTimeCase{"AnsweringAtOnce",
                                                        std::chrono::milliseconds(0), false},
                                           PollTimeCase{"Waiting20msBeforeEachReply",
                                                        std::chrono::milliseconds(20), true}),
                         [](const auto& info) { return std::string(info.param.name); });

// While whole frames keep coming the age says nothing; once the last one is
// more than a second old, the status bar says how old.
TEST(StatusBarTest, TellsTheAgeOfTheLastWholeFrameOnceItIsOverASecond)
{
    ScriptedDevice device(wholeFramesAndEveryRegister);
    TestWindow window;
    window.setDevicePath(QString::fromStdString(device.path()));
    auto* age = window.window().findChild<QLabel*>(QStringLiteral("lastFrameLabel"));
    ASSERT_NE(age, nullptr);
    window.click("pollOnceButton");
    EXPECT_EQ(age->text(), QString());

    const QRegularExpression told(QStringLiteral("^last frame (\\d+) s ago$"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return told.match(age->text()).hasMatch(); }, 5000))
        << age->text().toStdString();
    EXPECT_TRUE(age->isVisibleTo(&window.window()));
    EXPECT_GE(told.match(age->text()).captured(1).toInt(), 1);

    window.click("pollOnceButton");
    EXPECT_EQ(age->text(), QString()) << "a new whole frame is news";

    // Once the device is let go there is no link for the frame to be old on.
    window.setDevicePath(QStringLiteral("/dev/pexa-no-such-device"));
    window.click("openButton");
    QTest::qWait(2500);
    EXPECT_EQ(age->text(), QString()) << "no age beside a link that is gone";
}

// A typed path is the operator's text, shown as typed: with markup taken as
// markup, the tags would vanish and the rest turn bold.
TEST(StatusBarTest, ShowsATypedPathAsTextNeverAsMarkup)
{
    TestWindow window;
    window.setDevicePath(QStringLiteral("/tmp/<b>pexa-no-such</b>"));
    window.click("openButton");
    const QString expected =
        QStringLiteral("couldn't open /tmp/<b>pexa-no-such</b>: No such file or directory");
    ASSERT_EQ(shown(window, "linkStatusLabel"), expected);
    QLabel plain;
    plain.setTextFormat(Qt::PlainText);
    plain.setFont(window.widget<QLabel>("linkStatusLabel")->font());
    plain.setText(expected);
    EXPECT_EQ(window.widget<QLabel>("linkStatusLabel")->sizeHint(), plain.sizeHint());
}

TEST(StatusBarTest, NewCountsRepaintTheHealthAloneWithoutLayingOutTheWindowAgain)
{
    ScriptedDevice device(wholeFramesAndEveryRegister);
    TestWindow window;
    window.setDevicePath(QString::fromStdString(device.path()));
    window.click("openButton");
    window.click("pollOnceButton");
    QCoreApplication::sendPostedEvents();

    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window.window()));
    QCoreApplication::processEvents();

    EventCounter requests(QEvent::LayoutRequest);
    EventCounter paints(QEvent::Paint);
    auto* bar = window.widget<QStatusBar>("statusbar");
    auto* health = window.widget<QWidget>("linkHealthLabel");
    requests.watch(bar);
    paints.watch(bar);
    paints.watch(health);
    for (int poll = 2; poll <= 9; ++poll) {
        window.click("pollOnceButton");
        QCoreApplication::sendPostedEvents();
    }
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return shown(window, "linkHealthLabel").startsWith(QStringLiteral("polls 9 · frames 9 ·"));
    })) << shown(window, "linkHealthLabel").toStdString();
    EXPECT_EQ(requests.count(bar), 0) << "counts that keep their width need no new layout";
    EXPECT_TRUE(QTest::qWaitFor([&] { return paints.count(health) > 0; }));
    EXPECT_EQ(paints.count(bar), 0) << "nothing beneath the health label is repainted";
}

// Counts that change with every poll are shown afresh a few times a second,
// readable and without a repaint for each poll, and the last counts show
// soon after the polls stop.
TEST(StatusBarTest, ShowsNewCountsAtMostFourTimesASecondAndTheLastOnesWhenThePollsStop)
{
    ScriptedDevice device(wholeFramesAndEveryRegister);
    TestWindow window;
    window.setDevicePath(QString::fromStdString(device.path()));
    window.click("openButton");
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window.window()));
    QCoreApplication::processEvents();

    auto* health = window.widget<QLabel>("linkHealthLabel");
    QStringList texts;
    constexpr int kPolls = 20;
    QElapsedTimer elapsed;
    elapsed.start();
    for (int poll = 1; poll <= kPolls; ++poll) {
        window.click("pollOnceButton");
        QCoreApplication::processEvents();
        if (texts.isEmpty() || texts.last() != health->text())
            texts << health->text();
    }
    // One a quarter second, the counts shown before the first poll, and a
    // millisecond's rounding at either end.
    const auto quarters = static_cast<int>(elapsed.elapsed() / 250);
    EXPECT_LE(texts.size(), quarters + 3) << texts.join(u'\n').toStdString();

    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return health->text().startsWith(QStringLiteral("polls %1 · frames %1 ·").arg(kPolls));
        },
        1000))
        << health->text().toStdString();
}

// However narrow the window, down to its least width, a short path (a
// pseudo-terminal's) shows whole for as long as the counts beside it can give
// way, and its speed is never cut ("…7600 baud" reads as another speed).
struct NarrowBarCase
{
    const char* name;
    bool cooked;      // the not-raw warning and its action take room too
    bool otherHolder; // and so does the name of another program holding it
};

void PrintTo(const NarrowBarCase& c, std::ostream* out)
{
    *out << c.name;
}

class NarrowBarTest : public ::testing::TestWithParam<NarrowBarCase>
{
};

TEST_P(NarrowBarTest, NeverCutsTheSpeedAndKeepsAShortPathWholeBeforeTheCounts)
{
    const auto& c = GetParam();
    PtyPair pty;
    if (c.cooked) {
        termios cooked = pty.settings();
        cooked.c_lflag |= ICANON | ECHO;
        pty.setSettings(cooked);
    }
    const std::string& path = pty.slavePath();
    QProcess holder;
    if (c.otherHolder) {
        holder.setStandardInputFile(QString::fromStdString(path));
        holder.start(QStringLiteral("sleep"), {QStringLiteral("60")});
        ASSERT_TRUE(holder.waitForStarted());
    }
    TestWindow window;
    window.setDevicePath(QString::fromStdString(path));
    window.click("openButton");
    ASSERT_EQ(shown(window, "lineNotRawLabel").isEmpty(), !c.cooked);
    ASSERT_EQ(shown(window, "otherHoldersLabel").isEmpty(), !c.otherHolder);

    auto* link = window.widget<ElidingLabel>("linkStatusLabel");
    auto* health = window.widget<QLabel>("linkHealthLabel");
    QWidget& top = window.window();
    const int widest = top.sizeHint().width();
    constexpr int kStep = 16;
    for (int width = widest; width >= top.minimumSizeHint().width(); width -= kStep) {
        top.resize(width, top.height());
        QCoreApplication::processEvents();
        const QString text = link->shownText();
        EXPECT_TRUE(text.endsWith(QStringLiteral(" · 57600 baud")))
            << "at " << top.width() << " px: " << text.toStdString();
        if (isElided(*health)) {
            EXPECT_EQ(text, link->text())
                << "at " << top.width() << " px, beside the counts given way";
        }
    }
    holder.kill();
    holder.waitForFinished();
}

INSTANTIATE_TEST_SUITE_P(StatusBar, NarrowBarTest,
                         ::testing::Values(NarrowBarCase{"BesideTheNotRawWarning", true, false},
                                           NarrowBarCase{"BesideTheWarningAndAnotherHolder", true,
                                                         true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
