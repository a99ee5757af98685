// SPDX-License-Identifier: MIT
// The indicators show the device: neither the pointer nor the keyboard
// changes what they show, and a pointer resting on one brings up its tip.

#include "support/TestWindow.h"
#include "widgets/Controls.h"
#include "widgets/IndicatorLamp.h"

#include <QApplication>
#include <QProgressBar>
#include <QSlider>
#include <QTest>
#include <QToolTip>
#include <QWheelEvent>
#include <QWindow>

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <ostream>

using namespace pexa;
using namespace pexa::test;

namespace {

constexpr std::array kIndicators{"myBut1",    "myBut2",   "myBut3",   "myXSlider",
                                 "myYSlider", "myXLevel", "myYLevel", "myZLevel"};

// What an indicator shows, as the operator reads it.
QString shown(QWidget& indicator)
{
    if (const auto* slider = qobject_cast<QSlider*>(&indicator))
        return QString::number(slider->value());
    if (const auto* level = qobject_cast<QProgressBar*>(&indicator))
        return QString::number(level->value());
    return static_cast<IndicatorLamp&>(indicator).isLit() ? QStringLiteral("lit")
                                                          : QStringLiteral("unlit");
}

// The real window, active (Qt shows tips in the active window only), its
// indicators away from their ends so that a move either way would show.
class DisplayOnlyTest : public ::testing::Test
{
public:
    DisplayOnlyTest()
    {
        window.window().activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window.window()));
        window.widget<QSlider>("myXSlider")->setValue(100);
        window.widget<QSlider>("myYSlider")->setValue(200);
        window.widget<QProgressBar>("myXLevel")->setValue(50);
        window.widget<QProgressBar>("myYLevel")->setValue(-20);
        window.widget<QProgressBar>("myZLevel")->setValue(30'000);
        window.widget<IndicatorLamp>("myBut2")->setLit(true);
    }

    QWidget& indicator(const char* name) const { return *window.widget<QWidget>(name); }
    QWindow& screen() { return *window.window().windowHandle(); }
    // A point of the indicator, in the window's coordinates: (0.5, 0.5) is
    // its middle.
    QPoint at(QWidget& widget, double x, double y = 0.5)
    {
        return widget.mapTo(&window.window(), QPoint(static_cast<int>(widget.width() * x),
                                                     static_cast<int>(widget.height() * y)));
    }

    // A turn of the wheel with the pointer on the indicator's middle. Qt Test
    // turns no wheel on a window: this goes to the widget the window finds
    // under the pointer, as the window does with a real wheel.
    void wheel(QWidget& indicator, int delta)
    {
        const QPoint point = at(indicator, 0.5);
        QWidget* under = window.window().childAt(point);
        ASSERT_NE(under, nullptr);
        const QPointF local = under->mapFrom(&window.window(), point);
        QWheelEvent event(local, window.window().mapToGlobal(QPointF(point)), {}, {0, delta},
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(under, &event);
    }

    TestWindow window;
};

// Pointer input goes in through the window, which finds the widget under the
// pointer as it does for a real one; keys go straight to the indicator, as
// if it had the focus it refuses.
struct Input
{
    const char* name;
    std::function<void(DisplayOnlyTest&, QWidget&)> give;
};

void PrintTo(const Input& input, std::ostream* out)
{
    *out << input.name;
}

class DisplayOnlyInputTest : public DisplayOnlyTest, public ::testing::WithParamInterface<Input>
{
};

TEST_P(DisplayOnlyInputTest, LeavesWhatEveryIndicatorShows)
{
    for (const char* name : kIndicators) {
        QWidget& target = indicator(name);
        const QString before = shown(target);
        GetParam().give(*this, target);
        QApplication::processEvents();
        EXPECT_EQ(shown(target), before) << name << " after " << GetParam().name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, DisplayOnlyInputTest,
    ::testing::Values(Input{"clickInTheMiddle",
                            [](DisplayOnlyTest& t, QWidget& w) {
                                QTest::mouseClick(&t.screen(), Qt::LeftButton, {}, t.at(w, 0.5));
                            }},
                      Input{"clickBesideTheHandle",
                            [](DisplayOnlyTest& t, QWidget& w) {
                                QTest::mouseClick(&t.screen(), Qt::LeftButton, {}, t.at(w, 0.95));
                            }},
                      Input{"doubleClick",
                            [](DisplayOnlyTest& t, QWidget& w) {
                                QTest::mouseDClick(&t.screen(), Qt::LeftButton, {}, t.at(w, 0.9));
                            }},
                      Input{"dragAcross",
                            [](DisplayOnlyTest& t, QWidget& w) {
                                QTest::mousePress(&t.screen(), Qt::LeftButton, {}, t.at(w, 0.4));
                                for (const double x : {0.5, 0.7, 0.9, 1.0})
                                    QTest::mouseMove(&t.screen(), t.at(w, x));
                                QTest::mouseRelease(&t.screen(), Qt::LeftButton, {}, t.at(w, 1.0));
                            }},
                      Input{"wheelBothWays",
                            [](DisplayOnlyTest& t, QWidget& w) {
                                t.wheel(w, 120);
                                t.wheel(w, -360);
                            }},
                      Input{"keys",
                            [](DisplayOnlyTest& /*t*/, QWidget& w) {
                                for (const Qt::Key key :
                                     {Qt::Key_Right, Qt::Key_Up, Qt::Key_PageUp, Qt::Key_End,
                                      Qt::Key_Left, Qt::Key_Home, Qt::Key_Space})
                                    QTest::keyClick(&w, key);
                            }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DisplayOnlyTest, TakesNoFocus)
{
    for (const char* name : kIndicators)
        EXPECT_EQ(indicator(name).focusPolicy(), Qt::NoFocus) << name;
}

TEST_F(DisplayOnlyTest, APointerRestingOnAnIndicatorShowsItsTip)
{
    for (const char* name : kIndicators) {
        QWidget& target = indicator(name);
        QToolTip::hideText();
        ASSERT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }));
        QTest::mouseMove(&screen(), at(target, 0.5));
        EXPECT_TRUE(QTest::qWaitFor([&] {
            return QToolTip::isVisible() && QToolTip::text() == target.toolTip();
        })) << name
            << " shows " << (QToolTip::isVisible() ? QToolTip::text().toStdString() : "no tip");
    }
}

} // namespace
