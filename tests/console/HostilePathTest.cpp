// SPDX-License-Identifier: MIT
// Device paths made to mislead: the bytes given open the device, and every
// text that names the path (the console, the status bar, the Device field)
// shows it printable, so that it forges no line and reorders none. The
// remedy the console gives to paste quotes it for the shell, and the shell
// gets back exactly the bytes.

#include "pexa-sim/ChildProcess.h"
#include "support/HostileNames.h"
#include "support/PtyPair.h"
#include "support/QtPrinting.h"
#include "support/Scratch.h"
#include "support/TestWindow.h"

#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

using namespace pexa;
using namespace pexa::test;

namespace {

const std::string kStty =
    "warning: the line is not raw (IXON), frames may be corrupted; fix with: stty -F ";
const std::string kRawEcho = " raw -echo";

// What bash makes of a word of a command line.
std::string shellWord(const std::string& word)
{
    sim::ChildProcess shell("/bin/bash", {"-c", "printf %s " + word});
    std::string bytes = shell.readAll();
    EXPECT_EQ(shell.wait(std::chrono::seconds(10)), 0) << word;
    return bytes;
}

class HostilePathTest : public ::testing::TestWithParam<HostileName>
{
protected:
    HostilePathTest()
    {
        termios cooked = pty.settings();
        cooked.c_iflag |= IXON;
        pty.setSettings(cooked);
        holder.setStandardInputFile(QString::fromStdString(pty.slavePath()));
        holder.start(QStringLiteral("sleep"), {QStringLiteral("60")});
        holder.waitForStarted();
    }
    ~HostilePathTest() override
    {
        holder.kill();
        holder.waitForFinished();
    }

    // The path, a link to the terminal once linked() made it.
    std::string path() const { return folder / GetParam().bytes; }
    std::string linked() const
    {
        EXPECT_EQ(::symlink(pty.slavePath().c_str(), path().c_str()), 0);
        return path();
    }
    std::string shown() const { return folder / GetParam().shown; }
    QLineEdit& field() const { return *window.widget<QLineEdit>("deviceTextField"); }
    std::vector<std::string> consoleLines() const
    {
        std::vector<std::string> lines;
        for (const QString& line : window.console().split(QLatin1Char('\r'), Qt::SkipEmptyParts))
            lines.push_back(line.toStdString());
        return lines;
    }

    PtyPair pty;
    ScratchFolder folder;
    QProcess holder;
    TestWindow window;
};

TEST_P(HostilePathTest, OpensTheBytesGivenAndNamesThemPrintable)
{
    ASSERT_EQ(holder.state(), QProcess::Running);
    window.window().setDevicePath(linked());
    EXPECT_EQ(field().text().toStdString(), shown());
    window.click("openButton");

    const std::vector<std::string> lines = consoleLines();
    ASSERT_EQ(lines.size(), 4U) << window.console().toStdString();
    EXPECT_EQ(lines[0], "attempting to open port");
    EXPECT_EQ(lines[1], "port opened");
    EXPECT_TRUE(lines[2].starts_with(kStty) && lines[2].ends_with(kRawEcho)) << lines[2];
    const std::string remedyPath =
        lines[2].substr(kStty.size(), lines[2].size() - kStty.size() - kRawEcho.size());
    EXPECT_EQ(shellWord(remedyPath), path())
        << "the remedy's path, pasted into bash: " << remedyPath;
    EXPECT_EQ(remedyPath.find_first_of("\n\x1b"), std::string::npos) << remedyPath;
    EXPECT_EQ(remedyPath.find("\u202e"), std::string::npos) << remedyPath;
    EXPECT_EQ(remedyPath.find("\u2028"), std::string::npos) << remedyPath;
    EXPECT_EQ(lines[3], "warning: another program also has " + shown() +
                            " open: " + std::to_string(holder.processId()) +
                            " sleep; it may take bytes meant for pexa");

    EXPECT_EQ(window.linkShown().toStdString(), shown() + " · 57600 baud");
    EXPECT_EQ(window.widget<QLabel>("otherHoldersLabel")->text().toStdString(),
              "also open in " + std::to_string(holder.processId()) + " sleep");
}

TEST_P(HostilePathTest, ThatCannotBeOpenedIsNamedPrintable)
{
    window.window().setDevicePath(path());
    window.click("openButton");
    EXPECT_EQ(window.console().toStdString(), "attempting to open port\r"
                                              "couldn't open port for device " +
                                                  shown() +
                                                  "\r"
                                                  "reason: No such file or directory\r");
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
