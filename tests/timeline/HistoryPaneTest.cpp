// SPDX-License-Identifier: MIT
// The history pane in the real window: what its charts and its frame line
// hold against what a simulated device sent, its zoom, pan and Follow live
// by keyboard and mouse, its cursors, View ▸ History, Save history image and
// Clear history.

#include "core/HistoryCursors.h"
#include "core/HistoryMarks.h"
#include "pexa-sim/SimulatedDevice.h"
#include "protocol/DeviceProtocol.h"
#include "protocol/FrameSlice.h"
#include "support/Scratch.h"
#include "support/ScriptedDevice.h"
#include "support/SentValues.h"
#include "support/TestWindow.h"
#include "support/TipShown.h"
#include "support/WireRecord.h"
#include "timeline/Kymograph.h"
#include "timeline/MarkText.h"
#include "timeline/MarksTrack.h"
#include "timeline/StripChart.h"
#include "timeline/TimeAxisBar.h"
#include "timeline/Timeline.h"
#include "timeline/TimelinePane.h"
#include "view/FrameGrey.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QComboBox>
#include <QDateTime>
#include <QDialog>
#include <QFile>
#include <QImage>
#include <QTest>
#include <QTreeView>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <string>

using namespace pexa;
using namespace pexa::test;
using namespace std::chrono_literals;
using protocol::DeviceValue;

namespace {

constexpr std::size_t kPolls = 12;

// The real window, its history pane zoomed in on the polls, which lie a
// pixel column or more apart, once pollAndZoom() has polled a device kPolls
// times a little apart with Poll once.
class PolledPane : public ::testing::Test
{
public:
    void pollAndZoom(const std::string& devicePath)
    {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window.window()));
        window.setDevicePath(QString::fromStdString(devicePath));
        for (std::size_t i = 0; i < kPolls; ++i) {
            window.click("pollOnceButton");
            QTest::qWait(20);
        }
        ASSERT_EQ(history().endPoll() - history().firstPoll(), kPolls);
        // The pane catches up at the window's paint rate, not at once.
        ASSERT_TRUE(QTest::qWaitFor([&] { return timeline().end() > newestStart(); }));
        // In as far as every poll stays in view.
        pane().setFocus();
        const auto first = history().poll(history().firstPoll()).started();
        while (timeline().length() > Timeline::Duration(Timeline::kShortestLength)) {
            QTest::keyClick(&pane(), Qt::Key_Plus, Qt::ControlModifier);
            if (timeline().begin() > first) {
                QTest::keyClick(&pane(), Qt::Key_Minus, Qt::ControlModifier);
                break;
            }
        }
        ASSERT_LE(timeline().begin(), first) << "every poll in view";
    }

    const PollHistory& history() const { return window.history; }
    TimelinePane& pane() const { return *window.widget<TimelinePane>("historyPane"); }
    Timeline& timeline() const { return pane().timeline(); }
    std::chrono::steady_clock::time_point startOf(std::size_t i) const
    {
        return history().poll(history().firstPoll() + i).started();
    }
    std::chrono::steady_clock::time_point newestStart() const
    {
        return history().poll(history().endPoll() - 1).started();
    }
    // The pixel column of a track that holds poll i's start.
    int columnOf(const QWidget& track, std::size_t i) const
    {
        return static_cast<int>(std::floor(timeline().xOf(startOf(i), track.width())));
    }
    QAction& action(const char* name) const { return *window.widget<QAction>(name); }
    QAbstractButton& followButton() const
    {
        return *window.widget<QAbstractButton>("followLiveButton");
    }

    ScratchFile saved{"history.png"};
    TestWindow window{kQuickReadTimeout, [this](const QString&, const QString&, const QString&) {
                          return QString::fromStdString(saved.path().string());
                      }};
};

// On the simulator, whose register 5 counts up and whose frames move.
class HistoryPane : public PolledPane
{
public:
    void SetUp() override
    {
        pollAndZoom(device.slavePath());
        ASSERT_TRUE(device.log().waitFor(
            [](const auto& events) {
                return events.size() >= 2 * kPolls * protocol::kPollReplyCount;
            },
            5s));
    }

    sim::SimulatedDevice device;
};

TEST_F(HistoryPane, EachChartHoldsWhatTheDeviceSentAtEachPollsTime)
{
    for (const SentValue& sent : kSentValues) {
        StripChart& chart = pane().chart(sent.value);
        for (std::size_t i = 0; i < kPolls; ++i) {
            const int value = sent.of(device.log(), i);
            EXPECT_EQ(chart.drawnAt(startOf(i)), (ValueRange{.min = value, .max = value}))
                << chart.accessibleName().toStdString() << ", poll " << i;
        }
        // A screen reader hears the newest value.
        EXPECT_EQ(QAccessible::queryAccessibleInterface(&chart)->text(QAccessible::Value),
                  QString::number(sent.of(device.log(), kPolls - 1)))
            << chart.accessibleName().toStdString();
    }
    // Register 5 counts up: every poll a different height in its chart.
    EXPECT_NE(pane().chart(DeviceValue::X5).drawnAt(startOf(0)),
              pane().chart(DeviceValue::X5).drawnAt(startOf(kPolls - 1)));
}

// What the kymograph shows in a poll's column is row 8 of the frame the
// device sent then, in the frame view's grey levels, sample 0 on top.
TEST_F(HistoryPane, TheFrameLineShowsEachPollsFrameInTheViewsGreys)
{
    Kymograph& kymograph = pane().kymograph();
    const QImage shown = kymograph.grab().toImage();
    const std::vector<Bytes> frames = repliesTo(device.log(), protocol::kFrameRequest);
    ASSERT_EQ(frames.size(), kPolls);
    for (std::size_t i = 0; i < kPolls; ++i) {
        const frame::SliceSamples row8 =
            frame::samplesOf({}, std::span<const std::uint8_t, frame::kSize>(frames[i]));
        EXPECT_EQ(kymograph.lineAt(startOf(i)), row8) << "poll " << i;
        for (std::size_t k = 0; k < frame::kSide; ++k) {
            const int y = static_cast<int>((static_cast<double>(k) + 0.5) * shown.height() /
                                           static_cast<double>(frame::kSide));
            EXPECT_EQ(qRed(shown.pixel(columnOf(kymograph, i), y)), frame_grey::pixelOf(row8.at(k)))
                << "poll " << i << ", sample " << k;
        }
    }
}

// Each choice of the Frame line list, as a person picks it: the line each
// poll's column shows is that slice of the frame the device sent.
TEST_F(HistoryPane, TheFrameLineListChoosesTheSliceShown)
{
    struct Choice
    {
        const char* item;
        frame::Slice slice;
    };
    const auto choices = std::to_array<Choice>({
        {"Row 0", {.kind = frame::Slice::Kind::Row, .index = 0}},
        {"Row 15", {.kind = frame::Slice::Kind::Row, .index = 15}},
        {"Column 3", {.kind = frame::Slice::Kind::Column, .index = 3}},
        {"Mean of the rows", {.kind = frame::Slice::Kind::RowsMean, .index = 0}},
        {"Mean of the columns", {.kind = frame::Slice::Kind::ColumnsMean, .index = 0}},
        {"Row 8", {}},
    });
    auto& list = *window.widget<QComboBox>("frameSliceBox");
    ASSERT_EQ(list.currentText(), QStringLiteral("Row 8")) << "at start";
    ASSERT_EQ(list.count(), 34) << "16 rows, 16 columns, 2 means";
    const std::vector<Bytes> frames = repliesTo(device.log(), protocol::kFrameRequest);
    for (const Choice& choice : choices) {
        list.setCurrentIndex(list.findText(QString::fromLatin1(choice.item)));
        for (std::size_t i = 0; i < kPolls; ++i) {
            const auto sent = frame::samplesOf(
                choice.slice, std::span<const std::uint8_t, frame::kSize>(frames[i]));
            EXPECT_EQ(pane().kymograph().lineAt(startOf(i)), sent) << choice.item << ", poll " << i;
        }
    }
}

// Each chart on all its value can be, or with Fit to span on the least and
// greatest the polls in view gave.
TEST_F(HistoryPane, FitToSpanScalesEachChartToWhatIsInView)
{
    struct Full
    {
        DeviceValue value;
        ValueRange range;
    };
    const auto full = std::to_array<Full>({
        {DeviceValue::Bit7, {0, 1}},
        {DeviceValue::Bit2, {0, 1}},
        {DeviceValue::Bit4, {0, 1}},
        {DeviceValue::X3, {-128, 127}},
        {DeviceValue::Y4, {-128, 127}},
        {DeviceValue::X5, {0, 255}},
        {DeviceValue::Y6, {-128, 127}},
        {DeviceValue::Z, {0, 65535}},
    });
    auto& fit = *window.widget<QAbstractButton>("fitSpanBox");
    ASSERT_FALSE(fit.isChecked());
    for (const Full& f : full)
        EXPECT_EQ(pane().chart(f.value).scale(), f.range) << static_cast<int>(f.value);
    QTest::mouseClick(&fit, Qt::LeftButton);
    for (const SentValue& sent : kSentValues) {
        int least = sent.of(device.log(), 0);
        int greatest = least;
        for (std::size_t i = 1; i < kPolls; ++i) {
            least = std::min(least, sent.of(device.log(), i));
            greatest = std::max(greatest, sent.of(device.log(), i));
        }
        // A value that stood still gets a unit either side, to be drawn at all.
        const ValueRange inView =
            least == greatest ? ValueRange{least - 1, greatest + 1} : ValueRange{least, greatest};
        EXPECT_EQ(pane().chart(sent.value).scale(), inView) << static_cast<int>(sent.value);
    }
}

// The axis reads the time of day of the polls under it.
TEST_F(HistoryPane, TheAxisIsLabelledWithTheWallClockTimeOfThePolls)
{
    const QStringList labels = pane().axis().labels();
    ASSERT_GE(labels.size(), 2) << labels.join(QLatin1Char(' ')).toStdString();
    const auto wallOf = [&](std::size_t i) {
        return QDateTime::fromMSecsSinceEpoch(
                   std::chrono::duration_cast<std::chrono::milliseconds>(
                       history().poll(history().firstPoll() + i).wallStarted().time_since_epoch())
                       .count())
            .time();
    };
    const QTime first = wallOf(0).addMSecs(-1000);
    const QTime last = wallOf(kPolls - 1).addMSecs(1000);
    for (const QString& label : labels) {
        const QTime at = QTime::fromString(label, QStringLiteral("HH:mm:ss.zzz"));
        ASSERT_TRUE(at.isValid()) << label.toStdString();
        EXPECT_TRUE(at >= first && at <= last)
            << label.toStdString() << " outside " << first.toString().toStdString() << " to "
            << last.toString().toStdString();
    }
}

struct ViewChange
{
    const char* what;
    std::function<void(PolledPane&)> make;
    bool follows;
    // The span's length after, against before: -1 shorter, 0 the same, 1 longer.
    int length;
    // Its end: -1 earlier, 0 the newest poll's.
    int end;
};

// Notches of the wheel, up while above 0, at a share of the widget's width.
struct WheelTurn
{
    int notches;
    double xShare;
};

void wheel(QWidget& widget, WheelTurn turn)
{
    const int notches = turn.notches;
    const QPointF at(widget.width() * turn.xShare, widget.height() / 2.0);
    QWheelEvent event(at, widget.mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&widget, &event);
}

void drag(QWidget& widget, int dx)
{
    const QPoint from(widget.width() / 2, widget.height() / 2);
    QTest::mousePress(&widget, Qt::LeftButton, {}, from);
    for (int step = 1; step <= 4; ++step)
        QTest::mouseMove(&widget, from + QPoint(dx * step / 4, 0));
    QTest::mouseRelease(&widget, Qt::LeftButton, {}, from + QPoint(dx, 0));
}

QWidget& chartOf(PolledPane& test, DeviceValue value)
{
    return test.pane().chart(value);
}

// Each from a view of about 1.5 s that follows the newest poll.
TEST_F(HistoryPane, ZoomAndPanByKeyboardAndMouseKeepOrStopFollowing)
{
    const std::vector<ViewChange> changes = {
        {"the wheel up over a chart's left third",
         [](PolledPane& t) {
             wheel(chartOf(t, DeviceValue::X5), {.notches = 1, .xShare = 1.0 / 3});
         },
         false, -1, -1},
        {"the wheel down at a chart's right edge",
         [](PolledPane& t) { wheel(chartOf(t, DeviceValue::Z), {.notches = -2, .xShare = 1.0}); },
         true, 1, 0},
        {"Ctrl+minus",
         [](PolledPane& t) { QTest::keyClick(&t.pane(), Qt::Key_Minus, Qt::ControlModifier); },
         true, 1, 0},
        {"Ctrl+plus after Ctrl+minus",
         [](PolledPane& t) {
             QTest::keyClick(&t.pane(), Qt::Key_Minus, Qt::ControlModifier);
             QTest::keyClick(&t.pane(), Qt::Key_Minus, Qt::ControlModifier);
             QTest::keyClick(&t.pane(), Qt::Key_Plus, Qt::ControlModifier);
         },
         true, 1, 0},
        {"Shift+Left",
         [](PolledPane& t) { QTest::keyClick(&t.pane(), Qt::Key_Left, Qt::ShiftModifier); }, false,
         0, -1},
        {"a drag to the right over the frame line",
         [](PolledPane& t) { drag(t.pane().kymograph(), 120); }, false, 0, -1},
        {"Shift+Right after Shift+Left twice",
         [](PolledPane& t) {
             QTest::keyClick(&t.pane(), Qt::Key_Left, Qt::ShiftModifier);
             QTest::keyClick(&t.pane(), Qt::Key_Left, Qt::ShiftModifier);
             QTest::keyClick(&t.pane(), Qt::Key_Right, Qt::ShiftModifier);
         },
         false, 0, -1},
        {"View ▸ Follow live off", [](PolledPane& t) { t.action("actionFollowLive").trigger(); },
         false, 0, 0},
    };
    for (const ViewChange& change : changes) {
        SCOPED_TRACE(change.what);
        timeline().setFollowing(true);
        for (int press = 0; press < 30; ++press)
            QTest::keyClick(&pane(), Qt::Key_Plus, Qt::ControlModifier);
        for (int press = 0; press < 5; ++press)
            QTest::keyClick(&pane(), Qt::Key_Minus, Qt::ControlModifier);
        const auto length = timeline().length();
        const auto end = timeline().end();
        change.make(*this);
        EXPECT_EQ(followButton().isChecked(), change.follows);
        EXPECT_EQ(action("actionFollowLive").isChecked(), change.follows);
        const int longer = timeline().length() > length ? 1 : timeline().length() < length ? -1 : 0;
        EXPECT_EQ(longer, change.length);
        if (change.end < 0)
            EXPECT_LT(timeline().end(), end);
        else
            EXPECT_EQ(timeline().end(), end);
    }
}

// From a view panned into the past, each way back to the newest poll.
TEST_F(HistoryPane, EndTheButtonAndTheActionFollowLiveAgain)
{
    constexpr int kMostPans = 100;
    const std::vector<std::pair<const char*, std::function<void()>>> ways = {
        {"End", [&] { QTest::keyClick(&pane(), Qt::Key_End); }},
        {"the pane's Follow live", [&] { QTest::mouseClick(&followButton(), Qt::LeftButton); }},
        {"View ▸ Follow live", [&] { action("actionFollowLive").trigger(); }},
    };
    for (const auto& [what, follow] : ways) {
        SCOPED_TRACE(what);
        QTest::keyClick(&pane(), Qt::Key_Left, Qt::ShiftModifier);
        ASSERT_FALSE(followButton().isChecked());
        const auto live = newestStart();
        // Following, the view ends now, which may lie further past the
        // newest poll than one pan goes on a slow machine.
        for (int more = 0; more < kMostPans && timeline().end() >= live; ++more)
            QTest::keyClick(&pane(), Qt::Key_Left, Qt::ShiftModifier);
        ASSERT_LT(timeline().end(), live);
        follow();
        EXPECT_TRUE(followButton().isChecked());
        EXPECT_TRUE(action("actionFollowLive").isChecked());
        EXPECT_GT(timeline().end(), live);
    }
}

struct CursorClick
{
    Qt::KeyboardModifiers modifiers;
    std::optional<std::uint64_t> (HistoryCursors::*cursor)() const;
    const char* name;
};

TEST_F(HistoryPane, AClickPutsTheCursorItsModifierNamesAtThePollUnderThePointer)
{
    const auto clicks = std::to_array<CursorClick>({
        {Qt::NoModifier, &HistoryCursors::shown, "the time cursor"},
        {Qt::ShiftModifier, &HistoryCursors::a, "cursor A"},
        {Qt::ControlModifier, &HistoryCursors::b, "cursor B"},
    });
    QWidget& chart = chartOf(*this, DeviceValue::Y4);
    for (std::size_t k = 0; k < clicks.size(); ++k) {
        const std::size_t poll = 3 + (4 * k);
        QTest::mouseClick(&chart, Qt::LeftButton, clicks.at(k).modifiers,
                          QPoint(columnOf(chart, poll), chart.height() / 2));
        EXPECT_EQ((timeline().cursors().*clicks.at(k).cursor)(), history().firstPoll() + poll)
            << clicks.at(k).name;
    }
    // Each drawn as a line across every track, in its own colour.
    const QImage shown = chart.grab().toImage();
    std::array<QColor, 3> colours;
    for (std::size_t k = 0; k < clicks.size(); ++k)
        colours.at(k) = shown.pixelColor(columnOf(chart, 3 + (4 * k)), 1);
    EXPECT_NE(colours[0], colours[1]);
    EXPECT_NE(colours[1], colours[2]);
    EXPECT_NE(colours[0], colours[2]);
    // A screen reader hears the value at the time cursor.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&chart)->text(QAccessible::Value),
              QString::number(asSigned(byteAt(repliesTo(device.log(), protocol::kY4), 3))));
}

struct PaneKey
{
    Qt::Key key;
    // The time cursor's poll after the key, counted back from the newest;
    // none for live.
    std::optional<std::uint64_t> shownBack;
};

// The time cursor's keys reach it from the pane, the cursor stays in view,
// and A and B set from the keyboard open the readout in the pane.
TEST_F(HistoryPane, TheTimeCursorsKeysWorkOnThePaneAndAAndBOpenItsReadout)
{
    const auto keys = std::to_array<PaneKey>({
        {Qt::Key_Left, 1},
        {Qt::Key_Left, 2},
        {Qt::Key_Right, 1},
        {Qt::Key_Escape, std::nullopt},
        {Qt::Key_Left, 1},
        {Qt::Key_End, std::nullopt},
    });
    pane().setFocus();
    const std::uint64_t newest = history().endPoll() - 1;
    for (std::size_t k = 0; k < keys.size(); ++k) {
        QTest::keyClick(&pane(), keys.at(k).key);
        const auto back = keys.at(k).shownBack;
        EXPECT_EQ(timeline().cursors().shown(),
                  back ? std::optional<std::uint64_t>(newest - *back) : std::nullopt)
            << "key " << k;
        if (back) {
            const auto at = history().poll(newest - *back).started();
            EXPECT_TRUE(timeline().begin() <= at && at <= timeline().end()) << "key " << k;
        }
    }
    auto& readout = *window.widget<QWidget>("spanReadout");
    EXPECT_TRUE(pane().isAncestorOf(&readout));
    EXPECT_FALSE(readout.isVisible());
    QTest::keyClick(&pane(), Qt::Key_Left);
    QTest::keyClick(&pane(), Qt::Key_Left);
    QTest::keyClick(&pane(), Qt::Key_A);
    QTest::keyClick(&pane(), Qt::Key_Right);
    QTest::keyClick(&pane(), Qt::Key_B);
    EXPECT_EQ(timeline().cursors().a(), newest - 2);
    EXPECT_EQ(timeline().cursors().b(), newest - 1);
    EXPECT_TRUE(readout.isVisible());
}

TEST_F(HistoryPane, ViewHistoryHidesAndShowsThePaneAndTheConsoleTakesItsRoom)
{
    QWidget& console = *window.widget<QWidget>("consoleArea");
    const int consoleHeight = console.height();
    ASSERT_TRUE(pane().isVisible());
    ASSERT_TRUE(action("actionShowHistory").isChecked());
    action("actionShowHistory").trigger();
    EXPECT_FALSE(pane().isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return console.height() > consoleHeight; }));
    EXPECT_FALSE(action("actionSaveHistoryImage").isEnabled());
    action("actionShowHistory").trigger();
    EXPECT_TRUE(pane().isVisible());
    EXPECT_TRUE(action("actionSaveHistoryImage").isEnabled());
    EXPECT_TRUE(QTest::qWaitFor([&] { return console.height() == consoleHeight; }));
}

TEST_F(HistoryPane, SaveHistoryImageWritesThePaneAsShownAsAPng)
{
    action("actionSaveHistoryImage").trigger();
    QFile file(QString::fromStdString(saved.path().string()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.read(8).startsWith("\x89PNG\r\n\x1a\n"));
    const QImage image(QString::fromStdString(saved.path().string()), "PNG");
    EXPECT_EQ(image.size(), pane().size() * pane().devicePixelRatio());
    EXPECT_EQ(image, pane().grab().toImage().convertToFormat(image.format()));
}

TEST_F(HistoryPane, ClearHistoryEmptiesEveryChartAndTheFrameLine)
{
    const auto first = startOf(0);
    const auto last = startOf(kPolls - 1);
    action("actionClearHistory").trigger();
    EXPECT_EQ(history().firstPoll(), history().endPoll());
    for (const SentValue& sent : kSentValues) {
        StripChart& chart = pane().chart(sent.value);
        EXPECT_EQ(chart.drawnAt(first), std::nullopt);
        EXPECT_EQ(QAccessible::queryAccessibleInterface(&chart)->text(QAccessible::Value),
                  QStringLiteral("no history"));
    }
    EXPECT_EQ(pane().kymograph().lineAt(last), std::nullopt);
}

// Screen readers and outside tools find the pane and its tracks by these.
TEST_F(HistoryPane, ThePaneAndEachTrackHaveTheirAccessibleName)
{
    struct Named
    {
        QWidget* widget;
        const char* name;
        QAccessible::Role role;
    };
    const auto chart = [&](DeviceValue v) { return &pane().chart(v); };
    const auto named = std::to_array<Named>({
        {&pane(), "History", QAccessible::Client},
        {chart(DeviceValue::Bit7), "History of Bit 7 (reg 2)", QAccessible::Chart},
        {chart(DeviceValue::Bit2), "History of Bit 2 (reg 2)", QAccessible::Chart},
        {chart(DeviceValue::Bit4), "History of Bit 4 (reg 2)", QAccessible::Chart},
        {chart(DeviceValue::X3), "History of X (reg 3)", QAccessible::Chart},
        {chart(DeviceValue::Y4), "History of Y (reg 4)", QAccessible::Chart},
        {chart(DeviceValue::X5), "History of X (reg 5)", QAccessible::Chart},
        {chart(DeviceValue::Y6), "History of Y (reg 6)", QAccessible::Chart},
        {chart(DeviceValue::Z), "History of Z (reg 14, 15)", QAccessible::Chart},
        {&pane().kymograph(), "Frame history", QAccessible::Graphic},
        {&pane().axis(), "Time axis", QAccessible::Client},
    });
    for (const Named& n : named) {
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(n.widget);
        ASSERT_NE(face, nullptr) << n.name;
        EXPECT_EQ(face->text(QAccessible::Name), QString::fromUtf8(n.name));
        EXPECT_EQ(face->role(), n.role) << n.name;
    }
}

// A device whose frames come short in two polls, and the marks they leave.
constexpr std::array<std::size_t, 2> kShortPolls{4, 9};
constexpr std::size_t kShortLength = 100;

class MarkedPane : public PolledPane
{
public:
    void SetUp() override { pollAndZoom(device.path()); }

    std::atomic<std::size_t> frames = 0;
    ScriptedDevice device{[this](std::uint8_t request) {
        if (request != protocol::kFrameRequest)
            return Bytes{0};
        const bool isShort = std::ranges::count(kShortPolls, frames++) > 0;
        return Bytes(isShort ? kShortLength : protocol::kFrameSize, 1);
    }};
};

// Each short frame a symbol in its poll's column of the marks track, with a
// tip that says what and when; none between.
TEST_F(MarkedPane, EachShortFrameIsASymbolAtItsPollWithItsTip)
{
    MarksTrack& marks = pane().marks();
    const QImage shown = marks.grab().toImage();
    const QRgb background = shown.pixel(columnOf(marks, 2), marks.height() / 2);
    for (std::size_t i = 0; i < kPolls; ++i) {
        const bool marked = std::ranges::count(kShortPolls, i) > 0;
        const int x = columnOf(marks, i);
        EXPECT_EQ(shown.pixel(x, marks.height() / 2) != background, marked) << "poll " << i;
        const auto near = marks.marksNear(x);
        ASSERT_EQ(near.size(), marked ? 1U : 0U) << "poll " << i;
        if (!marked)
            continue;
        EXPECT_EQ(near.front()->kind, HistoryMark::Kind::ShortFrame);
        const QString tip = timeline::markTip(*near.front());
        EXPECT_TRUE(tip.startsWith(QStringLiteral("short frame"))) << tip.toStdString();
        EXPECT_TRUE(tip.contains(QStringLiteral("100"))) << tip.toStdString();
        EXPECT_EQ(tipShown(marks, {x, marks.height() / 2}), tip);
    }
}

// From live, [ and ] walk the marks, each bringing its poll under the time
// cursor; past the last, ] stays.
TEST_F(MarkedPane, BracketsPutTheTimeCursorOnThePreviousAndTheNextMark)
{
    struct Step
    {
        Qt::Key key;
        std::size_t poll;
    };
    const auto steps = std::to_array<Step>({
        {Qt::Key_BracketLeft, kShortPolls[1]},
        {Qt::Key_BracketLeft, kShortPolls[0]},
        {Qt::Key_BracketLeft, kShortPolls[0]},
        {Qt::Key_BracketRight, kShortPolls[1]},
        {Qt::Key_BracketRight, kShortPolls[1]},
    });
    for (std::size_t k = 0; k < steps.size(); ++k) {
        QTest::keyClick(&pane(), steps.at(k).key);
        EXPECT_EQ(timeline().cursors().shown(), history().firstPoll() + steps.at(k).poll)
            << "step " << k;
    }
}

// View > Marks... lists them; choosing one puts the time cursor on its poll.
TEST_F(MarkedPane, TheListOfTheMarksJumpsToTheChosenOnesPoll)
{
    QTest::keyClick(&pane(), Qt::Key_Minus, Qt::ControlModifier);
    QTest::keyClick(&pane(), Qt::Key_Left, Qt::ShiftModifier);
    QTest::keyClick(&pane(), Qt::Key_Left, Qt::ShiftModifier);
    QTest::keyClick(&pane(), Qt::Key_Left, Qt::ShiftModifier);
    QTest::keyClick(&pane(), Qt::Key_Left, Qt::ShiftModifier);
    action("actionShowMarks").trigger();
    auto& dialog = *window.widget<QDialog>("markListDialog");
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    auto& list = *window.widget<QTreeView>("markList");
    ASSERT_EQ(list.model()->rowCount(), 2);
    list.setCurrentIndex(list.model()->index(1, 0));
    QTest::keyClick(&list, Qt::Key_Return);
    const std::uint64_t poll = history().firstPoll() + kShortPolls[1];
    EXPECT_EQ(timeline().cursors().shown(), poll);
    EXPECT_GE(history().poll(poll).started(), timeline().begin()) << "in view";
    EXPECT_LT(history().poll(poll).started(), timeline().end()) << "in view";
}

} // namespace
