// SPDX-License-Identifier: MIT
// Device paths made to mislead, as the window shows them: the status bar and
// the Device field show the path printable, so that it forges no line and
// reorders none, and the text typed in the field is what opens.

#include "HostilePathScene.h"
#include "support/HostileNames.h"
#include "support/QtPrinting.h"
#include "support/TestWindow.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace pexa;
using namespace pexa::test;

namespace {

class HostilePathTest : public ::testing::TestWithParam<HostileName>
{
protected:
    std::string linked() const { return scene.linked(); }
    std::string shown() const { return scene.shown(); }
    QLineEdit& field() const { return *window.widget<QLineEdit>("deviceTextField"); }
    std::vector<std::string> consoleLines() const
    {
        std::vector<std::string> lines;
        for (const QString& line : window.console().split(QLatin1Char('\r'), Qt::SkipEmptyParts))
            lines.push_back(line.toStdString());
        return lines;
    }

    HostilePathScene scene{GetParam()};
    TestWindow window;
};

TEST_P(HostilePathTest, ShowsTheBytesGivenPrintable)
{
    ASSERT_EQ(scene.holder.state(), QProcess::Running);
    window.window().setDevicePath(linked());
    EXPECT_EQ(field().text().toStdString(), shown());
    window.click("openButton");

    EXPECT_EQ(window.linkShown().toStdString(), shown() + " · 57600 baud");
    EXPECT_EQ(window.widget<QLabel>("otherHoldersLabel")->text().toStdString(),
              "also open in " + std::to_string(scene.holder.processId()) + " sleep");
}

TEST_P(HostilePathTest, ThatCannotBeOpenedIsShownPrintable)
{
    window.window().setDevicePath(scene.path());
    window.click("openButton");
    EXPECT_EQ(window.linkShown().toStdString(),
              "couldn't open " + shown() + ": No such file or directory");
}

// What the operator types is the path as it reads, its backslashes
// included: the bytes behind the field go with the first edit.
TEST_P(HostilePathTest, AnEditedFieldOpensTheTextTyped)
{
    window.window().setDevicePath(linked());
    field().clear();
    // As a keyboard types it, letters beyond ASCII included.
    for (const QChar letter : QString::fromStdString(shown()))
        QTest::sendKeyEvent(QTest::Click, &field(), Qt::Key_unknown, QString(letter),
                            Qt::NoModifier);
    window.click("openButton");
    const std::vector<std::string> lines = consoleLines();
    ASSERT_GE(lines.size(), 2U) << window.console().toStdString();
    EXPECT_EQ(lines[1], GetParam().shown == GetParam().bytes
                            ? "port opened"
                            : "couldn't open port for device " + shown());
}

INSTANTIATE_TEST_SUITE_P(Names, HostilePathTest, ::testing::ValuesIn(hostileNames()),
                         [](const auto& info) { return std::string(info.param.what); });

// A path reads left to right in every language: a window laid out right to
// left keeps the Device field left to right.
TEST(DevicePathFieldTest, ReadsLeftToRightInARightToLeftWindow)
{
    TestWindow window;
    window.window().setLayoutDirection(Qt::RightToLeft);
    EXPECT_TRUE(window.widget<QLabel>("linkStatusLabel")->isRightToLeft());
    EXPECT_FALSE(window.widget<QLineEdit>("deviceTextField")->isRightToLeft());
}

} // namespace
