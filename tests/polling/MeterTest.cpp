// SPDX-License-Identifier: MIT
// The polls-per-second meter, on a clock the test moves.

#include "support/TestWindow.h"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace pexa::test;

namespace {

// The fake clock moves only when a test sets it, so set it before calling polls(): the clicks that
// follow all happen at that one instant.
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
            window.click("pollOnceButton");
    }
    // Stays empty until a first window closes, then keeps that figure until the next one does.
    QString shown() { return window.widget<QLineEdit>("myText3")->text(); }

    TestWindow window; // the fake clock reads 5000.25 at start-up
};

TEST_F(MeterTest, FirstWindowCountsFromStartUp)
{
    window.clock.set(5009.999);
    polls(5);
    EXPECT_EQ(shown(), "") << "the window has not closed yet";
    window.clock.set(5010.0);
    polls(1);
    EXPECT_EQ(shown(), "0.6") << "five polls and the closing one, in a window from 5000";
}

TEST_F(MeterTest, ClosingPollCountsInItsWindowAndExactlyTenSecondsCloses)
{
    // 199 polls and the closing one make 200, over ten seconds 20.0.
    window.clock.set(5003.0);
    polls(199);
    window.clock.set(5010.0);
    polls(1);
    EXPECT_EQ(shown(), "20.0");
    window.clock.set(5019.999);
    polls(3);
    EXPECT_EQ(shown(), "20.0") << "the new window began at 5010";
    // Three polls at 5019.999 and this closing one give 4 / 10; counting the poll at 5010 again
    // would give 0.5.
    window.clock.set(5020.0);
    polls(1);
    EXPECT_EQ(shown(), "0.4") << "the opening poll is not counted in the new window";
}

TEST_F(MeterTest, WindowStartIsTheWholeSecondOfTheClosingPoll)
{
    window.clock.set(5012.75);
    polls(1);
    window.clock.set(5021.9);
    polls(40);
    EXPECT_EQ(shown(), "0.1") << "no new window before 10 s from 5012";
    // Ten seconds from 5012, but only 9.25 from 5012.75: a start kept with its fraction would
    // leave 0.1 showing here.
    window.clock.set(5022.0);
    polls(1);
    EXPECT_EQ(shown(), "4.1");
}

TEST_F(MeterTest, PollingStartedLongAfterStartUpShowsATenthAfterItsFirstPoll)
{
    // The count is divided by ten, not by the 600 seconds gone by, which would round to 0.0.
    window.clock.set(5600.0);
    polls(1);
    EXPECT_EQ(shown(), "0.1");
}

TEST_F(MeterTest, GetDoesNotCountAndRunDoesNotReset)
{
    polls(3);
    window.click("getButton");
    // The second click turns Run off again; a timer tick in between would add a poll and spoil the
    // 0.4.
    window.click("myButRun");
    window.click("myButRun");
    window.clock.set(5010.0);
    polls(1);
    EXPECT_EQ(shown(), "0.4") << "the three polls and the closing one";
}

} // namespace
