// SPDX-License-Identifier: MIT
// Making the held line raw on the operator's request, as the line's far side
// sees it, and giving back the settings found at open.

#include "serial/LineSettings.h"
#include "support/LineCheck.h"
#include "support/PtyPair.h"
#include "support/QtPrinting.h"
#include "support/TestWindow.h"

#include <QAction>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace pexa;
using namespace pexa::test;

namespace {

class RawLineTest : public ::testing::Test
{
protected:
    // The line as a fresh terminal has it: line editing, echo, CR/NL
    // translation and flow control.
    void SetUp() override
    {
        termios cooked = pty.settings();
        cooked.c_iflag |= ICRNL | IXON;
        cooked.c_oflag |= OPOST | ONLCR;
        cooked.c_lflag |= ICANON | ECHO | ISIG | IEXTEN;
        pty.setSettings(cooked);
        found = pty.settings();
    }

    void open()
    {
        window->setDevicePath(QString::fromStdString(pty.slavePath()));
        window->click("openButton");
    }
    QAction& makeLineRaw() { return *window->widget<QAction>("actionMakeLineRaw"); }
    bool offeredInStatusBar()
    {
        auto* button = window->widget<QToolButton>("makeLineRawButton");
        return button != nullptr && button->isVisible() && button->isEnabled() &&
               window->widget<QLabel>("lineNotRawLabel")->isVisible();
    }

    PtyPair pty;
    termios found{};
    std::unique_ptr<TestWindow> window = std::make_unique<TestWindow>();
};

TEST_F(RawLineTest, MakesTheLineRawKeepingTheSpeedAndGivesBackTheSettingsFoundAtOpen)
{
    EXPECT_FALSE(makeLineRaw().isEnabled()) << "no device held";
    open();
    EXPECT_EQ(settingsDifference(pty.settings(), withSpeed(found, B57600)), "")
        << "nothing changes but the speed unless asked";
    ASSERT_TRUE(makeLineRaw().isEnabled());
    EXPECT_TRUE(offeredInStatusBar());
    const QString before = window->console();

    window->click("makeLineRawButton");

    const termios raw = pty.settings();
    EXPECT_TRUE(nonRawSettings(raw).empty());
    EXPECT_EQ(raw.c_cflag & (CSIZE | PARENB), tcflag_t{CS8});
    EXPECT_EQ(::cfgetospeed(&raw), B57600);
    EXPECT_EQ(::cfgetispeed(&raw), B57600);
    EXPECT_EQ(window->console().mid(before.size()),
              QStringLiteral("line made raw on device %1 (as stty raw -echo), its settings found "
                             "at open come back when it is let go\r")
                  .arg(QString::fromStdString(pty.slavePath())));
    EXPECT_FALSE(makeLineRaw().isEnabled()) << "the line is raw now";
    EXPECT_FALSE(offeredInStatusBar());

    window.reset(); // pexa quits
    EXPECT_EQ(settingsDifference(pty.settings(), found), "");
}

TEST_F(RawLineTest, IsNotOfferedForALineFoundRaw)
{
    termios raw = found;
    ::cfmakeraw(&raw);
    pty.setSettings(raw);
    open();
    EXPECT_FALSE(makeLineRaw().isEnabled());
    EXPECT_FALSE(offeredInStatusBar());
    makeLineRaw().trigger();
    EXPECT_EQ(window->console(), "attempting to open port\rport opened\r");
}

} // namespace

namespace {

// The console after opening the line in a window of its own, which closes
// it again and puts its settings back.
QString consoleAfterOpening(const PtyPair& pty)
{
    TestWindow window;
    window.setDevicePath(QString::fromStdString(pty.slavePath()));
    window.click("openButton");
    return window.console();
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

struct NotRawCase
{
    const char* name;
    tcflag_t iflag, oflag, lflag; // set on top of a raw line
    cc_t minimumCount;
    const char* named;
};

void PrintTo(const NotRawCase& c, std::ostream* out)
{
    *out << c.name;
}

class NotRawRemedyTest : public ::testing::TestWithParam<NotRawCase>
{
};

// What the warning names, the command it gives clears: run for real on the
// line, the next open finds nothing to warn about.
TEST_P(NotRawRemedyTest, TheCommandTheWarningNamesClearsWhatItNames)
{
    const auto& c = GetParam();
    PtyPair pty;
    termios settings = pty.settings();
    settings.c_iflag |= c.iflag;
    settings.c_oflag |= c.oflag;
    settings.c_lflag |= c.lflag;
    settings.c_cc[VMIN] = c.minimumCount;
    settings.c_cc[VTIME] = 0;
    pty.setSettings(settings);

    const QString warned = consoleAfterOpening(pty);
    static const QRegularExpression warning(QStringLiteral(
        R"(\rwarning: the line is not raw \(([^)]*)\), frames may be corrupted; fix with: ([^\r]*)\r)"));
    const auto match = warning.match(warned);
    ASSERT_TRUE(match.hasMatch()) << warned.toStdString();
    EXPECT_EQ(match.captured(1).toStdString(), c.named);
    EXPECT_EQ(match.captured(2).toStdString(), "stty -F " + pty.slavePath() + " raw -echo");

    runCommand(match.captured(2));
    EXPECT_EQ(consoleAfterOpening(pty), kOpenedQuietly)
        << "after " << match.captured(2).toStdString();
}

INSTANTIATE_TEST_SUITE_P(EverySettingNamed, NotRawRemedyTest,
                         ::testing::Values(NotRawCase{"LineEditing", 0, 0, ICANON | IEXTEN, 1,
                                                      "ICANON IEXTEN"},
                                           NotRawCase{"Echo", 0, 0, ECHO, 1, "ECHO"},
                                           NotRawCase{"SignalCharacters", 0, 0, ISIG, 1, "ISIG"},
                                           NotRawCase{"CrToNl", ICRNL, 0, 0, 1, "ICRNL"},
                                           NotRawCase{"NlToCr", INLCR, 0, 0, 1, "INLCR"},
                                           NotRawCase{"IgnoreCr", IGNCR, 0, 0, 1, "IGNCR"},
                                           NotRawCase{"StripEighthBit", ISTRIP, 0, 0, 1, "ISTRIP"},
                                           NotRawCase{"OutputFlowControl", IXON, 0, 0, 1, "IXON"},
                                           NotRawCase{"InputFlowControl", IXOFF, 0, 0, 1, "IXOFF"},
                                           NotRawCase{"ParityMarks", PARMRK, 0, 0, 1, "PARMRK"},
                                           NotRawCase{"LowerCasing", IUCLC, 0, IEXTEN, 1, "IUCLC"},
                                           NotRawCase{"OutputProcessing", 0, OPOST, 0, 1, "OPOST"},
                                           NotRawCase{"MinimumCount", 0, 0, 0, 5, "VMIN=5"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The way a person following the warning gets there: a terminal's defaults,
// then the command. stty leaves extended processing on.
TEST(NotRawRemedy, AFreshTerminalMadeRawByTheCommandIsNotWarnedAbout)
{
    PtyPair pty;
    const QString path = QString::fromStdString(pty.slavePath());
    runCommand(QStringLiteral("stty -F %1 sane").arg(path));
    runCommand(QStringLiteral("stty -F %1 raw -echo").arg(path));
    EXPECT_EQ(consoleAfterOpening(pty), kOpenedQuietly);
}

} // namespace
