// SPDX-License-Identifier: MIT
// What a register value repaints in the real window: a level, slider or lamp
// whose value changes repaints itself and not the group box it sits in; one
// whose value stays repaints nothing. The values come from the device, one
// poll at a time.

#include "protocol/DeviceProtocol.h"
#include "support/Bytes.h"
#include "support/EventCounter.h"
#include "support/ScriptedDevice.h"
#include "support/TestWindow.h"
#include "widgets/Controls.h"

#include <QGroupBox>
#include <QProgressBar>
#include <QSlider>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <array>
#include <functional>

namespace pexa::test {
namespace {

// The device's register bytes, by register number.
using Registers = std::array<std::uint8_t, 256>; // by register number

struct IndicatorCase
{
    const char* name;
    const char* objectName;
    // Sets the registers so that the indicator shows a value of about v.
    std::function<void(Registers&, int)> set;
};

std::uint8_t signedByte(int value)
{
    return static_cast<std::uint8_t>(static_cast<std::int8_t>(value));
}

void PrintTo(const IndicatorCase& c, std::ostream* out)
{
    *out << c.name;
}

class IndicatorRepaintTest : public ::testing::TestWithParam<IndicatorCase>
{
protected:
    IndicatorRepaintTest() { window.setDevicePath(QString::fromStdString(device.path())); }
    void show(int value)
    {
        GetParam().set(registers, value);
        window.click("pollOnceButton");
    }

    Registers registers{};
    ScriptedDevice device{[this](std::uint8_t request) -> Bytes {
        if (request != protocol::kFrameRequest)
            return {registers.at(request)};
        Bytes frame(protocol::kFrameSize, 0);
        return frame;
    }};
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
    show(10);
    QCoreApplication::processEvents();
    counter.watch(indicator);
    counter.watch(group);

    show(100);
    ASSERT_TRUE(QTest::qWaitFor([&] { return counter.count(indicator) > 0; }, 5000));
    QCoreApplication::processEvents();
    EXPECT_EQ(counter.count(indicator), 1);
    EXPECT_EQ(counter.count(group), 0);

    counter.reset();
    show(100);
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
        IndicatorCase{"XLevel", "myXLevel",
                      [](Registers& r, int v) { r[protocol::kX5] = static_cast<std::uint8_t>(v); }},
        IndicatorCase{"ZLevel", "myZLevel",
                      [](Registers& r, int v) {
                          r[protocol::kZLow] = static_cast<std::uint8_t>(v * 300 % 256);
                          r[protocol::kZHigh] = static_cast<std::uint8_t>(v * 300 / 256);
                      }},
        IndicatorCase{"XSlider", "myXSlider",
                      [](Registers& r, int v) { r[protocol::kX3] = signedByte(v - 128); }},
        IndicatorCase{"YSlider", "myYSlider",
                      [](Registers& r, int v) { r[protocol::kY4] = signedByte(v - 128); }},
        IndicatorCase{"Bit7Lamp", "myBut1",
                      [](Registers& r, int v) { r[protocol::kBits] = v > 50 ? 0x80 : 0; }},
        IndicatorCase{"Bit4Lamp", "myBut3",
                      [](Registers& r, int v) { r[protocol::kBits] = v > 50 ? 0x10 : 0; }}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace pexa::test
