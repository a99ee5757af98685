// SPDX-License-Identifier: MIT
// The polls-per-second meter, on a clock the test moves.

#include "core/WindowlessRig.h"

#include <QString>

#include <gtest/gtest.h>

using namespace pexa;
using namespace pexa::test;

namespace {

class MeterTest : public ::testing::Test, protected SessionRig // the clock reads 5000.25
{
protected:
    void SetUp() override
    {
        session.start();
        // No device: every poll fails to open, which the meter ignores.
        session.setDevicePath("/nonexistent/pexa-meter");
    }
    void pollTimes(int count)
    {
        for (int i = 0; i < count; ++i)
            session.poll();
    }
    QString shown() const { return pollRate.shown(); }
};

TEST_F(MeterTest, FirstWindowCountsFromStartUp)
{
    clock.set(5009.999);
    pollTimes(5);
    EXPECT_EQ(shown(), "") << "the window has not closed yet";
    clock.set(5010.0);
    pollTimes(1);
    EXPECT_EQ(shown(), "0.6") << "five polls and the closing one, in a window from 5000";
}

TEST_F(MeterTest, ClosingPollCountsInItsWindowAndExactlyTenSecondsCloses)
{
    clock.set(5003.0);
    pollTimes(199);
    clock.set(5010.0);
    pollTimes(1);
    EXPECT_EQ(shown(), "20.0");
    clock.set(5019.999);
    pollTimes(3);
    EXPECT_EQ(shown(), "20.0") << "the new window began at 5010";
    clock.set(5020.0);
    pollTimes(1);
    EXPECT_EQ(shown(), "0.4") << "the opening poll is not counted in the new window";
}

TEST_F(MeterTest, WindowStartIsTheWholeSecondOfTheClosingPoll)
{
    clock.set(5012.75);
    pollTimes(1);
    clock.set(5021.9);
    pollTimes(40);
    EXPECT_EQ(shown(), "0.1") << "no new window before 10 s from 5012";
    clock.set(5022.0);
    pollTimes(1);
    EXPECT_EQ(shown(), "4.1");
}

TEST_F(MeterTest, PollingStartedLongAfterStartUpShowsATenthAfterItsFirstPoll)
{
    clock.set(5600.0);
    pollTimes(1);
    EXPECT_EQ(shown(), "0.1");
}

TEST_F(MeterTest, GetDoesNotCountAndRunDoesNotReset)
{
    pollTimes(3);
    static_cast<void>(session.get());
    session.run(true);
    session.run(false);
    clock.set(5010.0);
    pollTimes(1);
    EXPECT_EQ(shown(), "0.4") << "the three polls and the closing one";
}

} // namespace
