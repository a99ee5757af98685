// SPDX-License-Identifier: MIT
// What a register value repaints in the real window: a level, slider or lamp
// whose value changes repaints itself and not the group box it sits in; one
// whose value stays repaints nothing.

#include "controller/AppController.h"
#include "support/EventCounter.h"
#include "support/TestWindow.h"
#include "widgets/Controls.h"

#include <QGroupBox>
#include <QProgressBar>
#include <QSlider>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

namespace pexa::test {
namespace {

struct IndicatorCase
{
    const char* name;
    const char* objectName;
    std::function<void(AppController&, int)> set;
};

void PrintTo(const IndicatorCase& c, std::ostream* out)
{
    *out << c.name;
}

class IndicatorRepaintTest : public ::testing::TestWithParam<IndicatorCase>
{
protected:
    TestWindow window;
    EventCounter counter{QEvent::Paint};
};

TEST_P(IndicatorRepaintTest, RepaintsItselfOnlyAndOnlyWhenItsValueChanges)
{
    const auto& c = GetParam();
    auto* indicator = window.widget<QWidget>(c.objectName);
    auto* group = window.widget<QGroupBox>("registerGroup");
    ASSERT_TRUE(indicator && group);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window.window()));
    c.set(window.controller(), 10);
    QCoreApplication::processEvents();
    counter.watch(indicator);
    counter.watch(group);

    c.set(window.controller(), 100);
    ASSERT_TRUE(QTest::qWaitFor([&] { return counter.count(indicator) > 0; }, 5000));
    QCoreApplication::processEvents();
    EXPECT_EQ(counter.count(indicator), 1);
    EXPECT_EQ(counter.count(group), 0);

    counter.reset();
    c.set(window.controller(), 100);
    // A later repaint of the whole window shows whether the same value
    // marked anything: only the view was asked to draw.
    auto* view = window.widget<QWidget>("myView");
    counter.watch(view);
    view->update();
    ASSERT_TRUE(QTest::qWaitFor([&] { return counter.count(view) > 0; }, 5000));
    EXPECT_EQ(counter.count(indicator), 0);
    EXPECT_EQ(counter.count(group), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Controls, IndicatorRepaintTest,
    ::testing::Values(
        IndicatorCase{"XLevel", "myXLevel", [](AppController& c, int v) { c.xLevel->setValue(v); }},
        IndicatorCase{"ZLevel", "myZLevel",
                      [](AppController& c, int v) { c.zLevel->setValue(v * 300); }},
        IndicatorCase{"XSlider", "myXSlider",
                      [](AppController& c, int v) { c.xSlider->setValue(v); }},
        IndicatorCase{"YSlider", "myYSlider",
                      [](AppController& c, int v) { c.ySlider->setValue(v); }},
        IndicatorCase{"Bit7Lamp", "myBut1",
                      [](AppController& c, int v) { c.button1Lamp->setLit(v > 50); }},
        IndicatorCase{"Bit4Lamp", "myBut3",
                      [](AppController& c, int v) { c.button3Lamp->setLit(v > 50); }}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace pexa::test
