// SPDX-License-Identifier: MIT
// The time cursor in the real window: after a few polls of a device whose
// frame and values change with each poll, showing one of them puts the view
// and the controls into what the device sent then, marks the reads that
// failed, says which instant it is, and lets the live polls go on.

#include "core/HistoryCursors.h"
#include "protocol/DeviceProtocol.h"
#include "support/QtPrinting.h"
#include "support/Scratch.h"
#include "support/ScriptedDevice.h"
#include "support/TestWindow.h"
#include "timeline/StripChart.h"
#include "timeline/TimelineTrack.h"
#include "view/PexaView.h"
#include "widgets/IndicatorLamp.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAction>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

using namespace pexa;
using namespace pexa::test;

namespace {

constexpr int kPolls = 6;
constexpr std::size_t kShortFrame = 100;
constexpr int kShortFramePoll = 2;
constexpr int kFailedX5Poll = 4;

// Poll k's frame is all one sample, the view's gain leaving each apart; it
// is short at poll 2.
int sampleOf(int k)
{
    return 4 + (8 * k);
}

// Poll k: X3 is 10 k, X5 20 + k (no reply at poll 4), register 2's bit 7
// set at odd polls.
std::vector<std::uint8_t> answer(std::atomic<int>& polls, std::uint8_t request)
{
    if (request == protocol::kFrameRequest) {
        const int k = polls++;
        std::vector<std::uint8_t> frame(k == kShortFramePoll ? kShortFrame : protocol::kFrameSize,
                                        static_cast<std::uint8_t>(sampleOf(k)));
        return frame;
    }
    const int k = polls - 1;
    switch (request) {
    case protocol::kBits:
        return {static_cast<std::uint8_t>(k % 2 == 1 ? protocol::kBit7 : 0)};
    case protocol::kX3:
        return {static_cast<std::uint8_t>(10 * k)};
    case protocol::kX5:
        if (k == kFailedX5Poll)
            return {};
        return {static_cast<std::uint8_t>(20 + k)};
    default:
        return {0};
    }
}

class TimeCursorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.setDevicePath(QString::fromStdString(device.path()));
        window.click("openButton");
        for (int k = 0; k < kPolls; ++k) {
            window.click("pollOnceButton");
            liveGreys.push_back(viewGrey());
        }
        ASSERT_EQ(window.history.endPoll(), static_cast<std::uint64_t>(kPolls));
    }

    HistoryCursors& cursors()
    {
        return *window.window().findChild<HistoryCursors*>(QStringLiteral("historyCursors"));
    }
    // The grey at the middle of the large image.
    int viewGrey()
    {
        const QImage image = window.widget<PexaView>("myView")->grab().toImage();
        return qGray(image.pixel(112, image.height() - 1 - 112));
    }
    int xSlider() { return window.widget<QSlider>("myXSlider")->value(); }
    int xLevel() { return window.widget<QProgressBar>("myXLevel")->value(); }
    bool lampLit() { return window.widget<IndicatorLamp>("myBut1")->isLit(); }
    QLabel* status() { return window.widget<QLabel>("timeCursorStatus"); }
    // A failed read is outlined in red and said in the description.
    bool marked(const char* control)
    {
        auto* widget = window.widget<QWidget>(control);
        const QImage image = widget->grab().toImage();
        const bool red = image.pixel(0, image.height() / 2) == qRgb(255, 0, 0);
        const bool said = widget->accessibleDescription().contains(QStringLiteral("failed"));
        EXPECT_EQ(red, said) << control;
        return red && said;
    }

    // What the view showed live after each poll.
    std::vector<int> liveGreys;
    std::atomic<int> polls{0};
    ScriptedDevice device{[this](std::uint8_t request) { return answer(polls, request); }};
    // Where Save frame writes, as CSV.
    const ScratchFile savedFrame{"shown.csv"};
    TestWindow window{kQuickReadTimeout, [this](const QString& /*title*/, const QString& /*name*/,
                                                const QString& /*filter*/) {
                          return QString::fromStdString(savedFrame.path().string());
                      }};
};

struct ShownCase
{
    int poll;
    int framePoll; // whose frame shows
    int x3;
    int x5;
    bool lit;
    bool frameMarked;
    bool x5Marked;
};

TEST_F(TimeCursorTest, ShowsWhatTheDeviceSentAtThePollAndMarksItsFailedReads)
{
    const auto cases = std::to_array<ShownCase>({
        {0, 0, 0, 20, false, false, false},
        {1, 1, 10, 21, true, false, false},
        {2, 1, 20, 22, false, true, false}, // the frame before the short one
        {3, 3, 30, 23, true, false, false},
        {4, 4, 40, 23, false, false, true}, // X5 as at poll 3
        {5, 5, 50, 25, true, false, false},
    });
    ASSERT_EQ(liveGreys.at(2), liveGreys.at(1)) << "live, a short frame leaves the one before";
    for (const int k : {1, 3, 4, 5})
        ASSERT_NE(liveGreys.at(k), liveGreys.at(k - 1)) << "each frame looks apart";
    for (const ShownCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "poll " << c.poll);
        cursors().show(static_cast<std::uint64_t>(c.poll));
        EXPECT_EQ(viewGrey(), liveGreys.at(static_cast<std::size_t>(c.framePoll)));
        EXPECT_EQ(xSlider(), c.x3 + 128);
        EXPECT_EQ(xLevel(), c.x5);
        EXPECT_EQ(lampLit(), c.lit);
        EXPECT_EQ(marked("myView"), c.frameMarked);
        EXPECT_EQ(marked("myXLevel"), c.x5Marked);
        EXPECT_FALSE(marked("myXSlider"));
        EXPECT_TRUE(status()->isVisible());
        EXPECT_TRUE(status()->text().startsWith(QStringLiteral("at ")));
        EXPECT_TRUE(status()->text().endsWith(QStringLiteral(" s ago")))
            << status()->text().toStdString();
    }
}

TEST_F(TimeCursorTest, LivePollsGoOnAndShowAtOnceWhenBackToLive)
{
    cursors().show(1);
    window.click("pollOnceButton"); // poll 6: as poll 5 but for X3, 60, and X5, 26
    window.click("getButton");
    EXPECT_EQ(window.pollsDone(), kPolls + 1);
    EXPECT_EQ(window.history.endPoll(), static_cast<std::uint64_t>(kPolls + 1));
    EXPECT_EQ(window.widget<QLineEdit>("myText1")->text(), "0x00 (0)") << "Get shows live";
    EXPECT_EQ(viewGrey(), liveGreys.at(1)) << "the past stays shown";
    EXPECT_EQ(xSlider(), 10 + 128);

    cursors().showLive();
    EXPECT_GT(viewGrey(), liveGreys.at(kPolls - 1)) << "poll 6's frame, brighter than 5's";
    EXPECT_EQ(xSlider(), 60 + 128);
    EXPECT_EQ(xLevel(), 26);
    EXPECT_FALSE(status()->isVisible());
    EXPECT_FALSE(marked("myView"));
}

// The view says the same as the status bar.
TEST_F(TimeCursorTest, TheAgeCountsOnWhileThePastIsShown)
{
    cursors().show(kPolls - 1);
    const QString shown = status()->text();
    EXPECT_TRUE(shown.endsWith(QStringLiteral(" · 0 s ago"))) << shown.toStdString();
    EXPECT_EQ(window.widget<QLabel>("timeCursorBanner")->text(), shown);
    // The seconds it reads once it changed depend on how busy the machine
    // is; the instant it names does not.
    ASSERT_TRUE(QTest::qWaitFor([&] { return status()->text() != shown; }, 10000));
    const QString instant = shown.chopped(QStringLiteral("0 s ago").size());
    const QString later = status()->text();
    EXPECT_TRUE(later.startsWith(instant)) << later.toStdString();
    const QString age = later.mid(instant.size());
    EXPECT_TRUE(age.endsWith(QStringLiteral(" s ago"))) << later.toStdString();
    EXPECT_GE(age.chopped(QStringLiteral(" s ago").size()).toInt(), 1) << later.toStdString();
    EXPECT_EQ(window.widget<QLabel>("timeCursorBanner")->text(), later);
}

TEST_F(TimeCursorTest, SaveFrameTakesTheFrameShown)
{
    cursors().show(1);
    window.window().findChild<QAction*>(QStringLiteral("actionSaveFrame"))->trigger();

    QFile saved(QString::fromStdString(savedFrame.path().string()));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray sample = QByteArray::number(sampleOf(1));
    EXPECT_EQ(saved.readLine().trimmed().toStdString(),
              (QByteArray(sample + ',').repeated(15) + sample).toStdString())
        << "poll 1's frame, not the live poll 5's";
}

// Whichever track of the history pane is clicked, the keys that move the
// time cursor reach the pane, and each chart's value on the accessibility
// interface follows the cursor: poll 5, then Left to poll 4, whose X5 read
// failed.
TEST_F(TimeCursorTest, AClickedTrackLeavesTheKeysToThePaneAndChartsReadTheCursor)
{
    struct ChartCase
    {
        const char* name;
        std::optional<int> atPoll5, atPoll4;
    };
    const auto charts = std::to_array<ChartCase>({
        {"History of X (reg 3)", 50, 40},
        {"History of X (reg 5)", 25, std::nullopt},
        {"History of Bit 7 (reg 2)", 1, 0},
    });
    const auto valueOf = [this](const char* name) -> std::optional<int> {
        for (auto* chart : window.window().findChildren<StripChart*>()) {
            if (chart->accessibleName() != QLatin1String(name))
                continue;
            auto* accessible = QAccessible::queryAccessibleInterface(chart);
            auto* value = accessible ? accessible->valueInterface() : nullptr;
            if (value == nullptr) {
                ADD_FAILURE() << name << " has no value for a screen reader";
                return std::nullopt;
            }
            const QVariant current = value->currentValue();
            return current.isValid() ? std::optional<int>(current.toInt()) : std::nullopt;
        }
        ADD_FAILURE() << "no chart named " << name;
        return std::nullopt;
    };
    const auto tracks = window.window().findChildren<TimelineTrack*>();
    ASSERT_FALSE(tracks.empty());
    for (TimelineTrack* track : tracks) {
        SCOPED_TRACE(track->accessibleName().toStdString());
        cursors().show(kPolls - 1);
        for (const ChartCase& c : charts)
            EXPECT_EQ(valueOf(c.name), c.atPoll5) << c.name;
        track->setFocus(Qt::MouseFocusReason);
        QWidget* focused = track->window()->focusWidget();
        ASSERT_NE(focused, nullptr);
        QTest::keyClick(focused, Qt::Key_Left);
        EXPECT_EQ(cursors().shown(), std::optional<std::uint64_t>(kPolls - 2));
        for (const ChartCase& c : charts)
            EXPECT_EQ(valueOf(c.name), c.atPoll4) << c.name;
    }
}

} // namespace
