// SPDX-License-Identifier: MIT
// States the operator can see: toggles that look on when on, in light and
// dark palettes, and the register-2 bits as display-only lamps.

#include "protocol/DeviceProtocol.h"
#include "support/EventCounter.h"
#include "support/ScriptedDevice.h"
#include "support/TestWindow.h"
#include "widgets/IndicatorLamp.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QStyle>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <functional>

using namespace pexa;
using namespace pexa::test;

namespace {

// The tests draw the real window's widgets into images and compare single pixels by colour
// distance, then check the lamps through accessibility, the Tab order and counted paint events.
// The palette belongs to the whole application, so the parameterised fixture sets it before
// building its window and puts the old one back after destroying it. Each test has a window of its
// own, and the lamp checks rely on the lamps starting unlit.
int colourDistance(QRgb a, QRgb b)
{
    // Runs from 0 to 765 and ignores alpha. 0x303030 against 0x202020 gives 16 + 16 + 16 = 48,
    // well under the 120 asked of a toggle.
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
           std::abs(qBlue(a) - qBlue(b));
}

QPalette darkPalette()
{
    // setColor without a colour group sets the active, inactive and disabled colours alike, so
    // these shades do not depend on which window is active.
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x30, 0x30, 0x30));
    dark.setColor(QPalette::WindowText, QColor(0xe0, 0xe0, 0xe0));
    dark.setColor(QPalette::Base, QColor(0x20, 0x20, 0x20));
    dark.setColor(QPalette::Text, QColor(0xe0, 0xe0, 0xe0));
    dark.setColor(QPalette::Button, QColor(0x38, 0x38, 0x38));
    dark.setColor(QPalette::ButtonText, QColor(0xe0, 0xe0, 0xe0));
    dark.setColor(QPalette::Highlight, QColor(0x2a, 0x82, 0xda));
    dark.setColor(QPalette::HighlightedText, Qt::white);
    return dark;
}

enum class Scheme
{
    Light,
    Dark
};

// The real window under a light or a dark application palette.
class StatesTest : public ::testing::TestWithParam<Scheme>
{
protected:
    StatesTest() : m_saved(QApplication::palette())
    {
        // Set before the window exists, so its widgets are built under this palette. The light
        // case takes the style's own palette, not the one the application had.
        QApplication::setPalette(
            GetParam() == Scheme::Dark ? darkPalette() : QApplication::style()->standardPalette());
        window = std::make_unique<TestWindow>();
    }
    ~StatesTest() override
    {
        // Left to the member destructors, the window would still be there when the palette changes
        // back.
        window.reset();
        QApplication::setPalette(m_saved);
    }

    // The toggle's face beside its label, as drawn.
    static QRgb face(QWidget& widget)
    {
        // grab() has the widget paint itself into a pixmap, so what covers it on the screen does
        // not matter.
        const QImage image = widget.grab().toImage();
        return image.pixel(6, image.height() / 2);
    }

    std::unique_ptr<TestWindow> window;

private:
    QPalette m_saved;
};

TEST_P(StatesTest, TogglesLookClearlyDifferentWhenOn)
{
    for (const char* name : {"myButRun", "butFlipx", "butFlipy"}) {
        auto* toggle = window->widget<QAbstractButton>(name);
        const QRgb off = face(*toggle);
        // Emits toggled() but not clicked(), so only the state changes, as no press would leave
        // it.
        toggle->setChecked(true);
        const QRgb on = face(*toggle);
        toggle->setChecked(false);
        EXPECT_GE(colourDistance(on, off), 120)
            << name << ": off " << std::hex << off << ", on " << on;
        EXPECT_EQ(face(*toggle), off) << name << " looks as before once off again";
    }
}

TEST_P(StatesTest, BitLampsLightWhileTheirBitIsSet)
{
    for (const char* name : {"myBut1", "myBut2", "myBut3"}) {
        auto* lamp = window->widget<IndicatorLamp>(name);
        const QPoint centre = lamp->lampRect().center();
        const QRgb unlit = lamp->grab().toImage().pixel(centre);
        lamp->setLit(true);
        const QRgb lit = lamp->grab().toImage().pixel(centre);
        EXPECT_GE(colourDistance(lit, unlit), 150)
            << name << ": unlit " << std::hex << unlit << ", lit " << lit;
        const QColor background = lamp->palette().color(QPalette::Window);
        // A lamp could change a lot and still end up close to its surroundings. On a background of
        // 0x303030, a lit 0x606060 is only 3 × 48 = 144 away and fails.
        EXPECT_GE(colourDistance(lit, background.rgb()), 150) << name << " stands out when lit";
    }
}

// A lamp or a slider shows its group box around it as the group box looks
// without it: no band of another shade along its row.
TEST_P(StatesTest, IndicatorsLeaveTheirGroupBoxAsItLooks)
{
    QWidget& top = window->window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&top));
    // One picture serves every case, taken once the window is exposed.
    const QImage shown = top.grab().toImage();
    // A point of each that neither its lamp, its text, its groove nor its
    // handle covers.
    struct Case
    {
        const char* name;
        // Gives the point in the indicator's own coordinates, mapped to each picture later.
        std::function<QPoint(const QWidget&)> bare;
    };
    const auto pastTheText = [](const QWidget& w) { return QPoint(w.width() - 2, w.height() / 2); };
    // Halfway down, a slider has its groove, so its point lies near the top edge instead.
    const auto topCorner = [](const QWidget& w) { return QPoint(w.width() - 2, 1); };
    for (const Case& c :
         {Case{"myBut1", pastTheText}, Case{"myBut2", pastTheText}, Case{"myBut3", pastTheText},
          Case{"myXSlider", topCorner}, Case{"myYSlider", topCorner}}) {
        auto* indicator = window->widget<QWidget>(c.name);
        QWidget* group = indicator->parentWidget();
        QImage bare(group->size(), QImage::Format_RGB32);
        // Without DrawChildren the group box is drawn alone. Its background must be asked for,
        // because a new QImage starts with undefined pixels.
        group->render(&bare, QPoint(), QRegion(), QWidget::DrawWindowBackground);
        const QPoint point = c.bare(*indicator);
        // The same spot in two pictures with different origins. With the indicator at (20, 30) in
        // a group at (100, 50) of the window, point (5, 1) is (125, 81) here and (25, 31) in bare.
        const QRgb own = shown.pixel(indicator->mapTo(&top, point));
        const QRgb beneath = bare.pixel(indicator->mapTo(group, point));
        // Leaves room for one step of rounding in each channel.
        EXPECT_LE(colourDistance(own, beneath), 3)
            << c.name << ": " << std::hex << own << " over " << beneath;
    }
}

INSTANTIATE_TEST_SUITE_P(Palettes, StatesTest, ::testing::Values(Scheme::Light, Scheme::Dark),
                         [](const auto& info) {
                             return info.param == Scheme::Dark ? "Dark" : "Light";
                         });

class LampTest : public ::testing::Test
{
protected:
    IndicatorLamp& lamp(const char* name) { return *window.widget<IndicatorLamp>(name); }
    TestWindow window;
};

TEST_F(LampTest, AssistiveTechnologySeesAReadOnlyCheckBoxCheckedWhileLit)
{
    struct Case
    {
        const char* name;
        const char* accessibleName;
    };
    for (const Case c : {Case{"myBut1", "Register 2 bit 7"}, Case{"myBut2", "Register 2 bit 2"},
                         Case{"myBut3", "Register 2 bit 4"}}) {
        // Qt owns the interface, so nothing here deletes it. It is fetched once and asked again
        // after setLit(), so its state has to follow the lamp.
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&lamp(c.name));
        ASSERT_NE(accessible, nullptr) << c.name;
        EXPECT_EQ(accessible->role(), QAccessible::CheckBox) << c.name;
        EXPECT_EQ(accessible->text(QAccessible::Name), QString::fromLatin1(c.accessibleName));
        EXPECT_TRUE(accessible->state().checkable && accessible->state().readOnly) << c.name;
        EXPECT_FALSE(accessible->state().focusable) << c.name;
        EXPECT_FALSE(accessible->state().checked) << c.name;
        lamp(c.name).setLit(true);
        EXPECT_TRUE(accessible->state().checked) << c.name;
        // Either having no action interface or having one that lists nothing will do.
        EXPECT_TRUE(accessible->actionInterface() == nullptr ||
                    accessible->actionInterface()->actionNames().isEmpty())
            << c.name << " offers no action to press it";
    }
}

TEST_F(LampTest, TabSkipsTheIndicators)
{
    window.window().activateWindow();
    // Without an active window focusWidget() may be null, and the key clicks below need a widget.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window.window()));
    window.widget<QWidget>("deviceTextField")->setFocus();
    QStringList reached;
    for (int step = 0; step < 20; ++step) {
        // The focus widget is asked for anew at each step, since the Tab before has moved it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        reached << QApplication::focusWidget()->objectName();
    }
    for (const char* indicator : {"myBut1", "myBut2", "myBut3", "myXSlider", "myYSlider"})
        EXPECT_FALSE(reached.contains(QLatin1String(indicator)))
            << indicator << " in " << reached.join(u' ').toStdString();
    // Shows that Tab really travelled: stuck in the text field, it would pass the loop above as
    // well.
    EXPECT_TRUE(reached.contains(QStringLiteral("myButRun")));
}

// The lamps change at most three times a poll, twenty polls a second: a
// state they already show must cost no drawing at all.
TEST_F(LampTest, AnUnchangedStateDrawsNothing)
{
    std::atomic<std::uint8_t> buttons = 0x80; // bit 7: the first lamp lit
    ScriptedDevice device([&](std::uint8_t request) {
        if (request == protocol::kFrameRequest)
            return Bytes(protocol::kFrameSize);
        return Bytes{request == protocol::kBits ? buttons.load() : std::uint8_t{0}};
    });
    window.setDevicePath(QString::fromStdString(device.path()));
    EventCounter paints(QEvent::Paint);
    IndicatorLamp& bit7Lamp = lamp("myBut1");
    window.click("pollOnceButton");
    ASSERT_TRUE(bit7Lamp.isLit());
    QApplication::processEvents();
    paints.watch(&bit7Lamp);
    for (int poll = 0; poll < 5; ++poll) {
        window.click("pollOnceButton");
        QApplication::processEvents();
    }
    EXPECT_EQ(window.pollsDone(), 6);
    EXPECT_EQ(paints.count(&bit7Lamp), 0);
    buttons = 0x00;
    window.click("pollOnceButton");
    EXPECT_TRUE(QTest::qWaitFor([&] { return paints.count(&bit7Lamp) > 0; }))
        << "a change is drawn";
}

} // namespace
