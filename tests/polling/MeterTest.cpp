// SPDX-License-Identifier: MIT
// The polls-per-second meter, on a clock the test moves.

#include "support/TestWindow.h"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace pexa::test;

namespace {

class MeterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // No device: every poll fails to open, which the meter ignores.
        window.setDevicePath(QStringLiteral("/nonexistent/pexa-meter"));
    }
    void polls(int count)
    {
        for (int i = 0; i < count; ++i)
            window.controller().poll();
    }
    QString shown() { return window.widget<QLineEdit>("myText3")->text(); }

    TestWindow window; // the fake clock reads 5000.25 at start-up
};

TEST_F(MeterTest, FirstWindowCountsFromStartUp)
{
    EXPECT_EQ(window.controller().meterWindowStart(), 5000);
    window.clock.set(5009.999);
    polls(5);
    EXPECT_EQ(shown(), "") << "the window has not closed yet";
    EXPECT_EQ(window.controller().meterCount(), 5);
}

TEST_F(MeterTest, ClosingPollCountsInItsWindowAndExactlyTenSecondsCloses)
{
    window.clock.set(5003.0);
    polls(199);
    window.clock.set(5010.0);
    polls(1);
    EXPECT_EQ(shown(), "20.0");
    EXPECT_EQ(window.controller().meterCount(), 0)
        << "the opening poll is not counted in the new window";
    EXPECT_EQ(window.controller().meterWindowStart(), 5010);
}

TEST_F(MeterTest, WindowStartIsTheWholeSecondOfTheClosingPoll)
{
    window.clock.set(5012.75);
    polls(1);
    EXPECT_EQ(window.controller().meterWindowStart(), 5012);
    window.clock.set(5021.9);
    polls(40);
    EXPECT_EQ(shown(), "0.1") << "no new window before 10 s from 5012";
    window.clock.set(5022.0);
    polls(1);
    EXPECT_EQ(shown(), "4.1");
}

TEST_F(MeterTest, PollingStartedLongAfterStartUpShowsATenthAfterItsFirstPoll)
{
    window.clock.set(5600.0);
    polls(1);
    EXPECT_EQ(shown(), "0.1");
}

TEST_F(MeterTest, GetDoesNotCountAndRunDoesNotReset)
{
    polls(3);
    window.controller().get();
    EXPECT_EQ(window.controller().meterCount(), 3);
    window.click("myButRun");
    window.click("myButRun");
    EXPECT_EQ(window.controller().meterCount(), 3);
}

} // namespace
