// SPDX-License-Identifier: MIT
// What a register value repaints in the real window: a level, slider or lamp
// whose value changes repaints itself and not the group box it sits in; one
// whose value stays repaints nothing.

#include "controller/AppController.h"
#include "platform/Controls.h"
#include "support/TestWindow.h"

#include <QGroupBox>
#include <QProgressBar>
#include <QSlider>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace pexa::test {
namespace {

// Counts the paint events of the widgets it watches.
class PaintCounter : public QObject
{
public:
    void watch(QWidget* widget) { widget->installEventFilter(this); }
    int paints(QWidget* widget) const
    {
        const auto found = m_paints.find(widget);
        return found == m_paints.end() ? 0 : found->second;
    }
    void reset() { m_paints.clear(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++m_paints[watched];
        return false;
    }

private:
    std::map<QObject*, int> m_paints;
};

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
    PaintCounter counter;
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
    ASSERT_TRUE(QTest::qWaitFor([&] { return counter.paints(indicator) > 0; }, 5000));
    QCoreApplication::processEvents();
    EXPECT_EQ(counter.paints(indicator), 1);
    EXPECT_EQ(counter.paints(group), 0);

    counter.reset();
    c.set(window.controller(), 100);
    // A later repaint of the whole window shows whether the same value
    // marked anything: only the view was asked to draw.
    auto* view = window.widget<QWidget>("myView");
    counter.watch(view);
    view->update();
    ASSERT_TRUE(QTest::qWaitFor([&] { return counter.paints(view) > 0; }, 5000));
    EXPECT_EQ(counter.paints(indicator), 0);
    EXPECT_EQ(counter.paints(group), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Controls, IndicatorRepaintTest,
    ::testing::Values(IndicatorCase{"XLevel", "myXLevel",
                                    [](AppController& c, int v) { c.myXLevel->setIntValue(v); }},
                      IndicatorCase{
                          "ZLevel", "myZLevel",
                          [](AppController& c, int v) { c.myZLevel->setIntValue(v * 300); }},
                      IndicatorCase{"XSlider", "myXSlider",
                                    [](AppController& c, int v) { c.myXSlider->setIntValue(v); }},
                      IndicatorCase{"YSlider", "myYSlider",
                                    [](AppController& c, int v) { c.myYSlider->setIntValue(v); }},
                      IndicatorCase{"Bit7Lamp", "myBut1",
                                    [](AppController& c, int v) { c.myBut1->highlight(v > 50); }},
                      IndicatorCase{"Bit4Lamp", "myBut3",
                                    [](AppController& c, int v) { c.myBut3->highlight(v > 50); }}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace pexa::test
