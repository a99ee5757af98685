// SPDX-License-Identifier: MIT
// The readout of the cursors A and B over a known ramp, as the operator
// and a screen reader see it: X5 and every frame sample climb by one a
// poll, so every cell can be worked out.

#include "app/SpanReadout.h"
#include "core/HistoryCursors.h"
#include "core/PollHistory.h"
#include "core/PollRecord.h"
#include "protocol/DeviceProtocol.h"
#include "support/QtPrinting.h"

#include <QAccessible>
#include <QAccessibleTableInterface>
#include <QLabel>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>

using namespace pexa;
using namespace std::chrono_literals;

namespace {

constexpr int kXLevelRow = static_cast<int>(protocol::DeviceValue::X5);
constexpr int kZLevelRow = static_cast<int>(protocol::DeviceValue::Z);
constexpr int kFirstSampleRow = static_cast<int>(protocol::kDeviceValueCount);

class SpanReadoutTest : public ::testing::Test
{
protected:
    SpanReadoutTest()
    {
        for (std::uint64_t n = 0; n < 100; ++n) {
            PollRecord record;
            record.started =
                std::chrono::steady_clock::time_point(1000s) + n * PollHistory::kPollPeriod;
            record.frame.assign(protocol::kFrameSize, static_cast<std::uint8_t>(n));
            record.values.at(kXLevelRow) = static_cast<int>(n);
            history.pollDone(record);
        }
        parent.show();
    }

    QStringList row(int index) const
    {
        QStringList cells;
        for (int column = 0; column < table()->columnCount(); ++column)
            cells.push_back(table()->item(index, column)->text());
        return cells;
    }
    QTableWidget* table() const { return readout.findChild<QTableWidget*>("spanTable"); }
    QString elapsed() const { return readout.findChild<QLabel*>("spanElapsed")->text(); }

    PollHistory history{std::chrono::hours(1)};
    HistoryCursors cursors;
    QWidget parent;
    SpanReadout& readout = *new SpanReadout(history, cursors, &parent);
};

struct ReadoutCase
{
    const char* name;
    std::uint64_t a;
    std::uint64_t b;
    const char* elapsed;
    QStringList xLevel;
    QStringList firstSample;
};

TEST_F(SpanReadoutTest, ShowsEachFigureOfTheRampBetweenTheCursors)
{
    EXPECT_FALSE(readout.isVisible()) << "hidden until A and B are set";
    cursors.setA(10);
    EXPECT_FALSE(readout.isVisible());

    const auto cases = std::to_array<ReadoutCase>({
        {"A before B",
         10,
         50,
         "Δt 2.000 s",
         {"10", "50", "+40", "10", "50", "30.00"},
         {"10", "50", "+40", "10", "50", "30.00"}},
        {"A after B",
         51,
         10,
         "Δt -2.050 s",
         {"51", "10", "-41", "10", "51", "30.50"},
         {"51", "10", "-41", "10", "51", "30.50"}},
        {"one poll",
         7,
         7,
         "Δt 0.000 s",
         {"7", "7", "0", "7", "7", "7.00"},
         {"7", "7", "0", "7", "7", "7.00"}},
    });
    for (const ReadoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        cursors.setA(c.a);
        cursors.setB(c.b);
        EXPECT_TRUE(readout.isVisible());
        EXPECT_TRUE(elapsed().startsWith(QString::fromUtf8(c.elapsed))) << elapsed().toStdString();
        EXPECT_EQ(readout.accessibleDescription(), elapsed());
        EXPECT_EQ(row(kXLevelRow), c.xLevel);
        EXPECT_EQ(row(kFirstSampleRow), c.firstSample);
        EXPECT_EQ(row(kZLevelRow), QStringList(6, QStringLiteral("–"))) << "no poll gave Z";
    }

    // A screen reader reads the same cells, named by their row.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(table());
    ASSERT_NE(accessible, nullptr);
    ASSERT_NE(accessible->tableInterface(), nullptr);
    QAccessibleInterface* cell = accessible->tableInterface()->cellAt(kXLevelRow, 2);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->text(QAccessible::Name), "0");
    EXPECT_EQ(table()->verticalHeaderItem(kXLevelRow)->text(), "X (reg 5)");
    EXPECT_EQ(table()->verticalHeaderItem(kFirstSampleRow)->text(), "Row 8, column 0");

    readout.setSlice({.kind = frame::Slice::Kind::Column, .index = 3});
    EXPECT_EQ(table()->verticalHeaderItem(kFirstSampleRow)->text(), "Column 3, row 0");
    cursors.clearSpan();
    EXPECT_FALSE(readout.isVisible());
}

} // namespace
