// SPDX-License-Identifier: MIT
// The device link as the line sees it and the session tells of it, without
// a window: opening, moving to another device, failing and quitting, and
// the first poll of a line that held bytes before the open.

#include "core/LinkStatus.h"
#include "core/WindowlessRig.h"
#include "protocol/DeviceProtocol.h"
#include "protocol/PollTable.h"
#include "support/LineCheck.h"
#include "support/ProcessState.h"
#include "support/PtyPair.h"
#include "support/ScriptedDevice.h"

#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <set>
#include <string>

using namespace pexa;
using namespace pexa::test;

namespace {

QString pathOf(const PtyPair& pty)
{
    return QString::fromStdString(pty.slavePath());
}

class LinkSessionTest : public ::testing::Test
{
protected:
    void open(const PtyPair& pty) { open(pty.slavePath()); }
    void open(const std::string& path) { static_cast<void>(rig->session.open(path)); }

    CoreApplication app;
    std::unique_ptr<WindowlessSession> rig = std::make_unique<WindowlessSession>();
};

TEST_F(LinkSessionTest, OpenChangesOnlyTheSpeed)
{
    PtyPair pty;
    const termios found = pty.settings();
    open(pty);
    EXPECT_EQ(rig->console.text, QStringLiteral("attempting to open port\rport opened\r"));
    EXPECT_TRUE(linkIs(rig->status.last, LinkStatus::State::Held, pty.slavePath()));
    EXPECT_EQ(settingsDifference(pty.settings(), withSpeed(found, B57600)), "");
    EXPECT_EQ(descriptorsOn(pty.slavePath()), 2); // the pair's own and the link's
}

TEST_F(LinkSessionTest, AnotherPathRestoresTheFirstLineBeforeAttempting)
{
    PtyPair first;
    PtyPair second;
    const termios firstFound = first.settings();
    const termios secondFound = second.settings();
    open(first);

    // The first line as it is when the second attempt is announced.
    std::optional<termios> firstAtAttempt;
    int firstDescriptorsAtAttempt = -1;
    rig->console.appended = [&] {
        if (!firstAtAttempt && rig->console.text.count(QStringLiteral("attempting")) == 2) {
            firstAtAttempt = first.settings();
            firstDescriptorsAtAttempt = descriptorsOn(first.slavePath());
        }
    };
    open(second);

    EXPECT_EQ(rig->console.text, QStringLiteral("attempting to open port\rport opened\r"
                                                "attempting to open port\rport opened\r"));
    ASSERT_TRUE(firstAtAttempt);
    EXPECT_EQ(settingsDifference(*firstAtAttempt, firstFound), "");
    EXPECT_EQ(firstDescriptorsAtAttempt, 1);
    EXPECT_TRUE(linkIs(rig->status.last, LinkStatus::State::Held, second.slavePath()));
    EXPECT_EQ(settingsDifference(second.settings(), withSpeed(secondFound, B57600)), "");
    EXPECT_EQ(descriptorsOn(second.slavePath()), 2);
}

TEST_F(LinkSessionTest, QuittingRestoresTheLineAndCloses)
{
    PtyPair pty;
    const termios found = pty.settings();
    open(pty);
    ASSERT_EQ(descriptorsOn(pty.slavePath()), 2);
    rig.reset();
    EXPECT_EQ(settingsDifference(pty.settings(), found), "");
    EXPECT_EQ(descriptorsOn(pty.slavePath()), 1);
}

TEST_F(LinkSessionTest, FailedMoveClosesTheHeldLineAndRetriesNextTime)
{
    PtyPair held;
    const termios found = held.settings();
    open(held);
    const std::string missing = "/dev/pexa-no-such-device";
    const QString failure = QStringLiteral("attempting to open port\r"
                                           "couldn't open port for device %1\r"
                                           "reason: No such file or directory\r")
                                .arg(QString::fromStdString(missing));
    open(missing);
    EXPECT_EQ(rig->console.text,
              QStringLiteral("attempting to open port\rport opened\r") + failure);
    EXPECT_EQ(rig->status.last.state(), LinkStatus::State::OpenFailed);
    EXPECT_EQ(rig->status.last.path(), missing);
    EXPECT_EQ(rig->status.last.failureReason(), "No such file or directory");
    EXPECT_EQ(settingsDifference(held.settings(), found), "");
    EXPECT_EQ(descriptorsOn(held.slavePath()), 1);

    open(missing);
    EXPECT_EQ(rig->console.text,
              QStringLiteral("attempting to open port\rport opened\r") + failure + failure);
    EXPECT_EQ(descriptorsOn(held.slavePath()), 1);
}

// Bytes left on the line before pexa opens it (another program's unread
// replies, a poll cut off when pexa was killed) would be read as the start
// of the first frame and shift every reply after it for good.
TEST_F(LinkSessionTest, BytesWaitingBeforeTheOpenAreNotTakenForReplies)
{
    Bytes frame(protocol::kFrameSize);
    for (std::size_t i = 0; i < frame.size(); ++i)
        frame[i] = static_cast<std::uint8_t>(i);
    ScriptedDevice device([&frame](std::uint8_t request) -> Bytes {
        switch (request) {
        case protocol::kFrameRequest:
            return frame;
        case protocol::kX3:
            return {0x10};
        case protocol::kX5:
            return {200};
        default:
            return {0x00};
        }
    });
    device.pty().send(Bytes(100, 0xEE));
    ASSERT_TRUE(device.pty().waitUntilQueuedForHost(100));

    rig->session.setDevicePath(device.path());
    rig->session.poll();

    EXPECT_EQ(rig->frame.last, frame);
    EXPECT_EQ(rig->values.of(protocol::DeviceValue::X3), 0x10);
    EXPECT_EQ(rig->values.of(protocol::DeviceValue::X5), 200);
    EXPECT_FALSE(rig->status.last.health().outOfStep());
    EXPECT_EQ(rig->console.text, QStringLiteral("attempting to open port\rport opened\r"));
}

const QString kOpenedQuietly = QStringLiteral("attempting to open port\rport opened\r");

// Runs a command line of words, as a person would paste it into a shell.
void runCommand(const QString& line)
{
    QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    ASSERT_FALSE(words.isEmpty());
    const QString program = words.takeFirst();
    QProcess process;
    process.start(program, words);
    ASSERT_TRUE(process.waitForFinished()) << program.toStdString() << " did not end";
    ASSERT_EQ(process.exitCode(), 0)
        << line.toStdString() << ": " << process.readAllStandardError().toStdString();
}

struct CookedCase
{
    const char* name;
    tcflag_t iflag, oflag, lflag; // set on top of a raw line
    cc_t minimumCount;
    const char* named; // blank-separated, in any order
};

void PrintTo(const CookedCase& c, std::ostream* out)
{
    *out << c.name;
}

std::set<QString> nameSet(const QString& names)
{
    const QStringList list = names.split(QLatin1Char(' '));
    return {list.begin(), list.end()};
}

class CookedLineTest : public LinkSessionTest, public ::testing::WithParamInterface<CookedCase>
{
};

// Warned about, not changed; and what the warning names, the command it
// gives clears: run for real once pexa has let the line go, the next open
// finds nothing to warn about.
TEST_P(CookedLineTest, WarnsNamingTheFlagsKeepsThemAndTheCommandGivenClearsThem)
{
    const auto& c = GetParam();
    PtyPair pty;
    termios cooked = pty.settings();
    cooked.c_iflag |= c.iflag;
    cooked.c_oflag |= c.oflag;
    cooked.c_lflag |= c.lflag;
    cooked.c_cc[VMIN] = c.minimumCount;
    cooked.c_cc[VTIME] = 0;
    pty.setSettings(cooked);
    cooked = pty.settings();
    open(pty);

    static const QRegularExpression warning(
        QStringLiteral("^attempting to open port\rport opened\rwarning: the line is not raw "
                       R"(\(([^)]*)\), frames may be corrupted; fix with: ([^\r]*)\r$)"));
    const auto match = warning.match(rig->console.text);
    ASSERT_TRUE(match.hasMatch()) << rig->console.text.toStdString();
    EXPECT_EQ(nameSet(match.captured(1)), nameSet(QString::fromLatin1(c.named)))
        << match.captured(1).toStdString();
    const QString command = QStringLiteral("stty -F %1 raw -echo").arg(pathOf(pty));
    EXPECT_EQ(match.captured(2), command);
    EXPECT_EQ(settingsDifference(pty.settings(), withSpeed(cooked, B57600)), "");

    rig.reset(); // pexa quits and puts the settings back
    runCommand(command);
    rig = std::make_unique<WindowlessSession>();
    open(pty);
    EXPECT_EQ(rig->console.text, kOpenedQuietly) << "after " << command.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Lines, CookedLineTest,
    ::testing::Values(CookedCase{"EditingEchoAndCrToNl", ICRNL, 0, ICANON | ECHO, 1,
                                 "ICANON ECHO ICRNL"},
                      CookedCase{"SoftwareFlowControl", IXON | IXOFF, 0, 0, 1, "IXON IXOFF"},
                      CookedCase{"LineEditing", 0, 0, ICANON | IEXTEN, 1, "ICANON IEXTEN"},
                      CookedCase{"Echo", 0, 0, ECHO, 1, "ECHO"},
                      CookedCase{"SignalCharacters", 0, 0, ISIG, 1, "ISIG"},
                      CookedCase{"CrToNl", ICRNL, 0, 0, 1, "ICRNL"},
                      CookedCase{"NlToCr", INLCR, 0, 0, 1, "INLCR"},
                      CookedCase{"IgnoreCr", IGNCR, 0, 0, 1, "IGNCR"},
                      CookedCase{"StripEighthBit", ISTRIP, 0, 0, 1, "ISTRIP"},
                      CookedCase{"OutputFlowControl", IXON, 0, 0, 1, "IXON"},
                      CookedCase{"InputFlowControl", IXOFF, 0, 0, 1, "IXOFF"},
                      CookedCase{"ParityMarks", PARMRK, 0, 0, 1, "PARMRK"},
                      CookedCase{"LowerCasing", IUCLC, 0, IEXTEN, 1, "IUCLC"},
                      CookedCase{"OutputProcessing", 0, OPOST, 0, 1, "OPOST"},
                      CookedCase{"MinimumCount", 0, 0, 0, 5, "VMIN=5"}),
    [](const auto& info) { return std::string(info.param.name); });

// The way a person following the warning gets there: a terminal's defaults,
// then the command. stty leaves extended processing on.
TEST_F(LinkSessionTest, AFreshTerminalMadeRawByTheWarningsCommandOpensQuietly)
{
    PtyPair pty;
    runCommand(QStringLiteral("stty -F %1 sane").arg(pathOf(pty)));
    runCommand(QStringLiteral("stty -F %1 raw -echo").arg(pathOf(pty)));
    open(pty);
    EXPECT_EQ(rig->console.text, kOpenedQuietly);
}

} // namespace
