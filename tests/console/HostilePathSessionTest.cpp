// SPDX-License-Identifier: MIT
// Device paths made to mislead, as the session takes them: the bytes given
// open the device, and the console names the path printable, so that it
// forges no line and reorders none. The remedy the console gives to paste
// quotes it for the shell, and the shell gets back exactly the bytes.

#include "HostilePathScene.h"
#include "core/LinkStatus.h"
#include "core/WindowlessRig.h"
#include "pexa-sim/ChildProcess.h"
#include "support/HostileNames.h"
#include "support/QtPrinting.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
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

class HostilePathSessionTest : public ::testing::TestWithParam<HostileName>, protected SessionRig
{
protected:
    std::vector<std::string> consoleLines() const
    {
        std::vector<std::string> lines;
        for (const QString& line : console.text.split(QLatin1Char('\r'), Qt::SkipEmptyParts))
            lines.push_back(line.toStdString());
        return lines;
    }

    HostilePathScene scene{GetParam()};
};

TEST_P(HostilePathSessionTest, OpensTheBytesGivenAndNamesThemPrintable)
{
    ASSERT_EQ(scene.holder.state(), QProcess::Running);
    EXPECT_TRUE(session.open(scene.linked()).succeeded());

    const std::vector<std::string> lines = consoleLines();
    ASSERT_EQ(lines.size(), 4U) << console.text.toStdString();
    EXPECT_EQ(lines[0], "attempting to open port");
    EXPECT_EQ(lines[1], "port opened");
    EXPECT_TRUE(lines[2].starts_with(kStty) && lines[2].ends_with(kRawEcho)) << lines[2];
    const std::string remedyPath =
        lines[2].substr(kStty.size(), lines[2].size() - kStty.size() - kRawEcho.size());
    EXPECT_EQ(shellWord(remedyPath), scene.path())
        << "the remedy's path, pasted into bash: " << remedyPath;
    EXPECT_EQ(remedyPath.find_first_of("\n\x1b"), std::string::npos) << remedyPath;
    EXPECT_EQ(remedyPath.find("\u202e"), std::string::npos) << remedyPath;
    EXPECT_EQ(remedyPath.find("\u2028"), std::string::npos) << remedyPath;
    EXPECT_EQ(lines[3], "warning: another program also has " + scene.shown() +
                            " open: " + std::to_string(scene.holder.processId()) +
                            " sleep; it may take bytes meant for pexa");

    EXPECT_TRUE(linkIs(status.last, LinkStatus::State::Held, scene.path()));
    ASSERT_EQ(status.last.otherHolders().size(), 1U);
    EXPECT_EQ(status.last.otherHolders().front().pid, scene.holder.processId());
    EXPECT_EQ(status.last.otherHolders().front().name, "sleep");
}

TEST_P(HostilePathSessionTest, ThatCannotBeOpenedIsNamedPrintable)
{
    EXPECT_FALSE(session.open(scene.path()).succeeded());
    EXPECT_EQ(console.text.toStdString(), "attempting to open port\r"
                                          "couldn't open port for device " +
                                              scene.shown() +
                                              "\r"
                                              "reason: No such file or directory\r");
    EXPECT_EQ(status.last.state(), LinkStatus::State::OpenFailed);
    EXPECT_EQ(status.last.path(), scene.path());
    EXPECT_EQ(status.last.failureReason(), "No such file or directory");
}

INSTANTIATE_TEST_SUITE_P(Names, HostilePathSessionTest, ::testing::ValuesIn(hostileNames()),
                         [](const auto& info) { return std::string(info.param.what); });

} // namespace
