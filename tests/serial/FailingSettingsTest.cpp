// SPDX-License-Identifier: MIT
// A line that refuses new settings: tcsetattr is replaced for the whole
// process and fails while a test asks it to.

#include "core/LinkStatus.h"
#include "core/WindowlessRig.h"
#include "log/Log.h"
#include "serial/SerialPort.h"
#include "support/LineCheck.h"
#include "support/LogLines.h"
#include "support/PtyPair.h"
#include "support/QtPrinting.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <dlfcn.h>
#include <string>
#include <vector>

using namespace pexa;
using namespace pexa::test;

namespace {
bool refuseSettings = false;
int refusal = EINVAL;

// Refuses every settings change while it lives, for the reason given.
struct RefusedSettings
{
    explicit RefusedSettings(int reason = EINVAL)
    {
        refuseSettings = true;
        refusal = reason;
    }
    ~RefusedSettings() { refuseSettings = false; }
    RefusedSettings(const RefusedSettings&) = delete;
    RefusedSettings& operator=(const RefusedSettings&) = delete;
};

} // namespace

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name): glibc's names are reserved
extern "C" int tcsetattr(int fd, int action, const termios* settings) noexcept
{
    if (refuseSettings) {
        errno = refusal;
        return -1;
    }
    using Call = int (*)(int, int, const termios*);
    static const auto real = reinterpret_cast<Call>(::dlsym(RTLD_NEXT, "tcsetattr"));
    return real(fd, action, settings);
}

namespace {

TEST(FailingSettingsTest, RefusedCommitSetsTheErrorMarkAndLeavesTheLine)
{
    PtyPair pty;
    const termios original = pty.settings();
    SerialPort port(pty.slavePath(), "pty", "test");
    ASSERT_TRUE(port.open().succeeded());
    ASSERT_TRUE(port.setSpeed(57600).succeeded());
    {
        RefusedSettings refused;
        EXPECT_FALSE(port.commitSettings().succeeded());
    }
    EXPECT_TRUE(port.hasSettingsError());
    EXPECT_EQ(settingsDifference(pty.settings(), original), "");
}

// The mark keeps the first refusal's reason: a later commit the line would
// take fails for it too, and changes nothing.
TEST(FailingSettingsTest, RefusedCommitsReasonStandsForLaterCommits)
{
    PtyPair pty;
    const termios original = pty.settings();
    SerialPort port(pty.slavePath(), "pty", "test");
    ASSERT_TRUE(port.open().succeeded());
    ASSERT_TRUE(port.setSpeed(57600).succeeded());
    {
        RefusedSettings refused(EIO);
        EXPECT_EQ(port.commitSettings().error(), std::errc::io_error);
    }
    EXPECT_EQ(port.commitSettings().error(), std::errc::io_error);
    EXPECT_EQ(settingsDifference(pty.settings(), original), "");
}

// The session on a line that refuses its settings, as a front end without a
// window drives it.
class LinkOnFailingSettings : public ::testing::Test, protected SessionRig
{
protected:
    PtyPair pty;
};

TEST_F(LinkOnFailingSettings, ReportsTheSpeedItCouldNotSet)
{
    const termios original = pty.settings();
    const QString path = QString::fromStdString(pty.slavePath());
    {
        RefusedSettings refused;
        EXPECT_TRUE(session.open(pty.slavePath()).succeeded()) << "held all the same";
    }
    EXPECT_EQ(console.text, QStringLiteral("attempting to open port\rport opened\r"
                                           "couldn't set 57600 baud on device %1\r")
                                .arg(path));
    EXPECT_EQ(status.last.state(), LinkStatus::State::Held) << "held all the same";
    EXPECT_EQ(status.last.path(), pty.slavePath());
    EXPECT_EQ(status.last.baudRate(), 0U) << "speed not set";
    EXPECT_EQ(settingsDifference(pty.settings(), original), "");
}

// The console keeps its one line; the log says why.
TEST_F(LinkOnFailingSettings, LogsWhyItCouldNotSetTheSpeed)
{
    const LogLines log;
    {
        RefusedSettings refused;
        static_cast<void>(session.open(pty.slavePath()));
    }
    EXPECT_THAT(log.lines, ::testing::Contains("couldn't set 57600 baud on device " +
                                               pty.slavePath() + ": Invalid argument"));
}

} // namespace

namespace {

struct PutBackCase
{
    const char* name;
    int reason;       // why the line refuses its settings back
    const char* says; // after the path; nothing when nothing is said
};

void PrintTo(const PutBackCase& c, std::ostream* out)
{
    *out << c.name;
}

class LineNotPutBackTest : public ::testing::TestWithParam<PutBackCase>, protected SessionRig
{
};

// Letting the device go puts its line back as found; a line that is there
// and refuses is logged with the reason, one that went with its device (EIO)
// is not. The console tells the link's story alone.
TEST_P(LineNotPutBackTest, IsLoggedOnlyWhileItsDeviceIsThere)
{
    PtyPair pty;
    ASSERT_TRUE(session.open(pty.slavePath()).succeeded());
    const QString opened = console.text;
    LogLines log;
    {
        RefusedSettings refused(GetParam().reason);
        static_cast<void>(session.open("/dev/pexa-nowhere"));
    }
    std::vector<std::string> said;
    if (*GetParam().says != '\0')
        said.push_back("couldn't put the line of device " + pty.slavePath() +
                       " back as found at open: " + GetParam().says);
    EXPECT_EQ(log.startingWith("couldn't put"), said);
    EXPECT_EQ(console.text, opened + QStringLiteral("attempting to open port\r"
                                                    "couldn't open port for device "
                                                    "/dev/pexa-nowhere\r"
                                                    "reason: No such file or directory\r"));
}

INSTANTIATE_TEST_SUITE_P(Lines, LineNotPutBackTest,
                         ::testing::Values(PutBackCase{"Refused", EINVAL, "Invalid argument"},
                                           PutBackCase{"NotPermitted", EPERM,
                                                       "Operation not permitted"},
                                           PutBackCase{"GoneWithItsDevice", EIO, ""}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
