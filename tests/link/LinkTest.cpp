// SPDX-License-Identifier: MIT
// The device link as the window shows it and the line sees it:
// start-up, opening, choosing again, moving to another device and quitting.

#include "protocol/DeviceProtocol.h"
#include "serial/SerialPort.h"
#include "support/LineCheck.h"
#include "support/ProcessState.h"
#include "support/PtyPair.h"
#include "support/ScriptedDevice.h"
#include "support/TestWindow.h"
#include "view/PexaView.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QRegularExpression>
#include <QSlider>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <optional>
#include <set>
#include <utility>

using namespace pexa;
using namespace pexa::test;

namespace {

QString pathOf(const PtyPair& pty)
{
    return QString::fromStdString(pty.slavePath());
}

TEST(StartUpTest, FillsTheDefaultsAndOpensNothing)
{
    TestWindow window;
    EXPECT_EQ(window.widget<QLineEdit>("deviceTextField")->text(),
              QStringLiteral("/dev/cu.usbserial-A9005aSo"));
    EXPECT_EQ(window.widget<QLineEdit>("inputTextField")->text(), QStringLiteral("ati"));
    EXPECT_EQ(window.console(), QString());
    EXPECT_EQ(window.linkShown(), QStringLiteral("no device"));
    // The meter's window starts at the whole second the clock was in, with
    // nothing counted: the first poll ten seconds on closes it alone.
    window.clock.set(std::floor(window.clock.now()) + 10.0);
    window.click("pollOnceButton");
    EXPECT_EQ(window.widget<QLineEdit>("myText3")->text(), QStringLiteral("0.1"));
}

class LinkTest : public ::testing::Test
{
protected:
    void open(const PtyPair& pty) { open(pathOf(pty)); }
    void open(const QString& path)
    {
        window->setDevicePath(path);
        window->click("openButton");
    }
    static QString heldShown(const PtyPair& pty)
    {
        return pathOf(pty) + QStringLiteral(" · 57600 baud");
    }

    std::unique_ptr<TestWindow> window = std::make_unique<TestWindow>();
};

TEST_F(LinkTest, OpenChangesOnlyTheSpeed)
{
    PtyPair pty;
    const termios found = pty.settings();
    open(pty);
    EXPECT_EQ(window->console(), QStringLiteral("attempting to open port\rport opened\r"));
    EXPECT_EQ(window->linkShown(), heldShown(pty));
    EXPECT_EQ(settingsDifference(pty.settings(), withSpeed(found, B57600)), "");
    EXPECT_EQ(descriptorsOn(pty.slavePath()), 2); // the pair's own and the link's
}

// Choosing the held path again, by the button or by Return in the device
// field, neither closes nor opens nor writes anything.
TEST_F(LinkTest, TheHeldHandleStaysAsItIs)
{
    PtyPair pty;
    open(pty);
    ASSERT_EQ(window->linkShown(), heldShown(pty));
    const QString console = window->console();
    const auto descriptors = openDescriptorCount();

    using Action = std::pair<const char*, std::function<void()>>;
    const std::array<Action, 2> actions{{
        {"choosing the held path again", [&] { window->click("openButton"); }},
        {"Return in the device field",
         [&] { emit window->widget<QLineEdit>("deviceTextField")->returnPressed(); }},
    }};
    for (const auto& [what, action] : actions) {
        action();
        EXPECT_EQ(window->console(), console) << what;
        EXPECT_EQ(window->linkShown(), heldShown(pty)) << what;
        EXPECT_EQ(openDescriptorCount(), descriptors) << what;
        EXPECT_EQ(descriptorsOn(pty.slavePath()), 2) << what;
        const termios line = pty.settings();
        EXPECT_EQ(::cfgetospeed(&line), B57600) << what;
    }
}

TEST_F(LinkTest, AnotherPathRestoresTheFirstLineBeforeAttempting)
{
    PtyPair first;
    PtyPair second;
    const termios firstFound = first.settings();
    const termios secondFound = second.settings();
    open(first);

    // The first line as it is when the second attempt is announced.
    std::optional<termios> firstAtAttempt;
    int firstDescriptorsAtAttempt = -1;
    auto* document = window->widget<QPlainTextEdit>("outputTextView")->document();
    QObject::connect(document, &QTextDocument::contentsChange, document, [&] {
        if (!firstAtAttempt && window->console().count(QStringLiteral("attempting")) == 2) {
            firstAtAttempt = first.settings();
            firstDescriptorsAtAttempt = descriptorsOn(first.slavePath());
        }
    });
    open(second);

    EXPECT_EQ(window->console(), QStringLiteral("attempting to open port\rport opened\r"
                                                "attempting to open port\rport opened\r"));
    ASSERT_TRUE(firstAtAttempt);
    EXPECT_EQ(settingsDifference(*firstAtAttempt, firstFound), "");
    EXPECT_EQ(firstDescriptorsAtAttempt, 1);
    EXPECT_EQ(window->linkShown(), heldShown(second));
    EXPECT_EQ(settingsDifference(second.settings(), withSpeed(secondFound, B57600)), "");
    EXPECT_EQ(descriptorsOn(second.slavePath()), 2);
}

TEST_F(LinkTest, QuittingRestoresTheLineAndCloses)
{
    PtyPair pty;
    const termios found = pty.settings();
    open(pty);
    ASSERT_EQ(descriptorsOn(pty.slavePath()), 2);
    window.reset();
    EXPECT_EQ(settingsDifference(pty.settings(), found), "");
    EXPECT_EQ(descriptorsOn(pty.slavePath()), 1);
}

TEST_F(LinkTest, FailedMoveClosesTheHeldLineAndRetriesNextTime)
{
    PtyPair held;
    const termios found = held.settings();
    open(held);
    const QString missing = QStringLiteral("/dev/pexa-no-such-device");
    const QString failure = QStringLiteral("attempting to open port\r"
                                           "couldn't open port for device %1\r"
                                           "reason: No such file or directory\r")
                                .arg(missing);
    open(missing);
    EXPECT_EQ(window->console(),
              QStringLiteral("attempting to open port\rport opened\r") + failure);
    EXPECT_EQ(window->linkShown(),
              QStringLiteral("couldn't open %1: No such file or directory").arg(missing));
    EXPECT_EQ(settingsDifference(held.settings(), found), "");
    EXPECT_EQ(descriptorsOn(held.slavePath()), 1);

    window->click("openButton");
    EXPECT_EQ(window->console(),
              QStringLiteral("attempting to open port\rport opened\r") + failure + failure);
    EXPECT_EQ(descriptorsOn(held.slavePath()), 1);
}

// Bytes left on the line before pexa opens it (another program's unread
// replies, a poll cut off when pexa was killed) would be read as the start
// of the first frame and shift every reply after it for good.
TEST_F(LinkTest, BytesWaitingBeforeTheOpenAreNotTakenForReplies)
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

    window->setDevicePath(QString::fromStdString(device.path()));
    window->click("pollOnceButton");

    const auto shown = window->widget<PexaView>("myView")->lastFrame();
    EXPECT_EQ(Bytes(shown.begin(), shown.end()), frame);
    EXPECT_EQ(window->widget<QSlider>("myXSlider")->value(), 0x10 + 128);
    EXPECT_EQ(window->widget<QProgressBar>("myXLevel")->value(), 200);
    EXPECT_FALSE(window->widget<QLabel>("outOfStepLabel")->isVisibleTo(&window->window()));
    EXPECT_EQ(window->console(), QStringLiteral("attempting to open port\rport opened\r"));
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

class CookedLineTest : public LinkTest, public ::testing::WithParamInterface<CookedCase>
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
    const auto match = warning.match(window->console());
    ASSERT_TRUE(match.hasMatch()) << window->console().toStdString();
    EXPECT_EQ(nameSet(match.captured(1)), nameSet(QString::fromLatin1(c.named)))
        << match.captured(1).toStdString();
    const QString command = QStringLiteral("stty -F %1 raw -echo").arg(pathOf(pty));
    EXPECT_EQ(match.captured(2), command);
    EXPECT_EQ(settingsDifference(pty.settings(), withSpeed(cooked, B57600)), "");

    window.reset(); // pexa quits and puts the settings back
    runCommand(command);
    window = std::make_unique<TestWindow>();
    open(pty);
    EXPECT_EQ(window->console(), kOpenedQuietly) << "after " << command.toStdString();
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
TEST_F(LinkTest, AFreshTerminalMadeRawByTheWarningsCommandOpensQuietly)
{
    PtyPair pty;
    runCommand(QStringLiteral("stty -F %1 sane").arg(pathOf(pty)));
    runCommand(QStringLiteral("stty -F %1 raw -echo").arg(pathOf(pty)));
    open(pty);
    EXPECT_EQ(window->console(), kOpenedQuietly);
}

} // namespace
