// SPDX-License-Identifier: MIT
// Controls are found by the object names of MainWindow.ui; a wrong name or
// type stops the program at once, naming it, in every build.

#include "support/FindControl.h"
#include "support/TestWindow.h"

#include <QLineEdit>
#include <QSlider>

#include <gtest/gtest.h>

namespace pexa::test {
namespace {

// Each death test runs in a fresh pexa_app_tests process of its own, so the
// QApplication and its threads of this one are not forked.
class FindControlDeathTest : public ::testing::Test
{
protected:
    FindControlDeathTest() { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST(FindControlTest, FindsTheControlOfThatNameAndType)
{
    TestWindow window;
    EXPECT_EQ(findControl<QLineEdit>(window.window(), "deviceTextField").objectName(),
              QStringLiteral("deviceTextField"));
}

TEST_F(FindControlDeathTest, AMistypedNameAbortsNamingIt)
{
    TestWindow window;
    EXPECT_DEATH(window.widget<QLineEdit>("deviceTextFeild"),
                 "the window has no QLineEdit named \"deviceTextFeild\"");
}

TEST_F(FindControlDeathTest, AWrongTypeAbortsNamingIt)
{
    TestWindow window;
    EXPECT_DEATH(findControl<QSlider>(window.window(), "deviceTextField"),
                 "the window has no QSlider named \"deviceTextField\"");
}

} // namespace
} // namespace pexa::test
