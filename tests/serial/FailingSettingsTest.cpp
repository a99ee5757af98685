// SPDX-License-Identifier: MIT
// A line that refuses new settings: tcsetattr is replaced for the whole
// process and fails while a test asks it to.

#include "serial/SerialPort.h"
#include "support/LineCheck.h"
#include "support/PtyPair.h"
#include "support/TestWindow.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <dlfcn.h>

using namespace pexa;
using namespace pexa::test;

namespace {
bool refuseSettings = false;

// Refuses every settings change while it lives.
struct RefusedSettings
{
    RefusedSettings() { refuseSettings = true; }
    ~RefusedSettings() { refuseSettings = false; }
    RefusedSettings(const RefusedSettings&) = delete;
    RefusedSettings& operator=(const RefusedSettings&) = delete;
};
} // namespace

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name): glibc's names are reserved
extern "C" int tcsetattr(int fd, int action, const termios* settings) noexcept
{
    if (refuseSettings) {
        errno = EINVAL;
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
    ASSERT_FALSE(port.open());
    ASSERT_TRUE(port.setSpeed(57600));
    {
        RefusedSettings refused;
        EXPECT_FALSE(port.commitSettings());
    }
    EXPECT_TRUE(port.hasSettingsError());
    EXPECT_EQ(settingsDifference(pty.settings(), original), "");
}

TEST(FailingSettingsTest, TheLinkReportsTheSpeedItCouldNotSet)
{
    PtyPair pty;
    const termios original = pty.settings();
    const QString path = QString::fromStdString(pty.slavePath());
    TestWindow window;
    window.setDevicePath(path);
    {
        RefusedSettings refused;
        window.click("openButton");
    }
    EXPECT_EQ(window.console(), QStringLiteral("attempting to open port\rport opened\r"
                                               "couldn't set 57600 baud on device %1\r")
                                    .arg(path));
    EXPECT_EQ(window.linkShown(), path + QStringLiteral(" · speed not set")) << "held all the same";
    EXPECT_EQ(settingsDifference(pty.settings(), original), "");
}

} // namespace
