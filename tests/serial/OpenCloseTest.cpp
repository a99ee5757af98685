// SPDX-License-Identifier: MIT
// Opening, setting up and closing a device node: what the line and the
// process see.

#include "log/Log.h"
#include "serial/SerialPort.h"
#include "support/BadPaths.h"
#include "support/DroppedCapabilities.h"
#include "support/LineCheck.h"
#include "support/ProcessState.h"
#include "support/PtyPair.h"
#include "support/QuickReadTimeout.h"
#include "support/Scratch.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <future>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace pexa;
using namespace pexa::test;

namespace {

class OpenCloseTest : public ::testing::Test
{
protected:
    PtyPair pty;
    SerialPort port{pty.slavePath(), "pty", "test", kQuickReadTimeout};
};

TEST_F(OpenCloseTest, OpenedPortBlocksForIo)
{
    ASSERT_TRUE(port.open().succeeded());
    const int flags = ::fcntl(port.fileDescriptor(), F_GETFL);
    ASSERT_GE(flags, 0);
    EXPECT_EQ(flags & O_NONBLOCK, 0);
    EXPECT_EQ(flags & O_ACCMODE, O_RDWR);
    EXPECT_NE(::fcntl(port.fileDescriptor(), F_GETFD) & FD_CLOEXEC, 0);
}

TEST_F(OpenCloseTest, OpenIsNotExclusive)
{
    ASSERT_TRUE(port.open().succeeded());
    // Root opens even an exclusive terminal through this.
    const DroppedCapabilities asAnyone{CAP_SYS_ADMIN};
    if (!asAnyone.active())
        GTEST_SKIP() << "cannot drop the capability that overrides exclusive use";
    const int other = ::open(pty.slavePath().c_str(), O_RDWR | O_NOCTTY);
    EXPECT_GE(other, 0) << std::strerror(errno);
    if (other >= 0)
        ::close(other);
    SerialPort second(pty.slavePath(), "pty", "test");
    EXPECT_TRUE(second.open().succeeded());
}

// Whether a new session leader that opens the pty's slave in the given way
// ends up with a controlling terminal. Runs in a child: only a session
// leader without one can acquire a controlling terminal.
bool acquiresControllingTerminal(const std::function<int(const std::string&)>& openSlave,
                                 const std::string& path)
{
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setsid() < 0 || openSlave(path) < 0)
            ::_exit(2);
        const int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY);
        ::_exit(tty >= 0 ? 1 : 0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 2) << "the child could not open";
    return WIFEXITED(status) && WEXITSTATUS(status) == 1;
}

TEST_F(OpenCloseTest, OpenDoesNotTakeTheControllingTerminal)
{
    EXPECT_FALSE(acquiresControllingTerminal(
        [](const std::string& path) {
            static SerialPort opened(path, "pty", "test"); // stays open until the child exits
            return opened.open().succeeded() ? opened.fileDescriptor() : -1;
        },
        pty.slavePath()));

    // The probe itself: a plain open does take a free terminal.
    PtyPair control;
    EXPECT_TRUE(acquiresControllingTerminal(
        [](const std::string& path) { return ::open(path.c_str(), O_RDWR); }, control.slavePath()));
}

TEST_F(OpenCloseTest, CloseRestoresTheSettingsFoundAtOpen)
{
    // A raw line at 9600 with settings the port must leave alone.
    termios original = pty.settings();
    original.c_cflag &= ~CRTSCTS;
    original.c_cflag |= CLOCAL | CSTOPB;
    original.c_iflag |= IGNBRK | IGNPAR;
    original.c_cc[VTIME] = 3;
    pty.setSettings(original);
    original = pty.settings();
    ASSERT_EQ(::cfgetospeed(&original), B9600);

    ASSERT_TRUE(port.open().succeeded());
    ASSERT_TRUE(port.setSpeed(57600).succeeded());
    ASSERT_TRUE(port.commitSettings().succeeded());
    EXPECT_FALSE(port.hasSettingsError());
    EXPECT_EQ(settingsDifference(pty.settings(), withSpeed(original, B57600)), "");
    EXPECT_EQ(descriptorsOn(pty.slavePath()), 2); // the pair's own and the port's

    EXPECT_TRUE(port.close().succeeded());
    EXPECT_EQ(settingsDifference(pty.settings(), original), "");
    EXPECT_EQ(descriptorsOn(pty.slavePath()), 1);
    EXPECT_FALSE(port.isOpen());
}

// The diagnostic log goes to standard error: a path there, made to forge a
// line, shows its newline escaped as every text naming the path does.
TEST_F(OpenCloseTest, ADeviceGoneAtCloseIsLoggedUnderItsPathPrintable)
{
    const ScratchFolder folder;
    const std::string link = folder / "tty\nforged";
    ASSERT_EQ(::symlink(pty.slavePath().c_str(), link.c_str()), 0);
    SerialPort gone(link, "pty", "test", kQuickReadTimeout);
    ASSERT_TRUE(gone.open().succeeded());
    pty.hangUp();
    ASSERT_EQ(gone.read(1).ending, IoEnding::HungUp);

    std::vector<std::string> lines;
    ::setenv("PEXA_DEBUG", "serial", 1);
    setLogObserver([&](const std::string& text) { lines.push_back(text); });
    EXPECT_TRUE(gone.close().succeeded());
    setLogObserver({});
    ::unsetenv("PEXA_DEBUG");

    ASSERT_FALSE(lines.empty());
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find('\n'), std::string::npos) << line;
        EXPECT_NE(line.find(folder / "tty\\x0aforged"), std::string::npos) << line;
    }
}

TEST_F(OpenCloseTest, DestroyingAnOpenHandleRestoresAndCloses)
{
    const termios original = pty.settings();
    {
        SerialPort held(pty.slavePath(), "pty", "test");
        ASSERT_TRUE(held.open().succeeded());
        ASSERT_TRUE(held.setSpeed(57600).succeeded());
        ASSERT_TRUE(held.commitSettings().succeeded());
    }
    EXPECT_EQ(settingsDifference(pty.settings(), original), "");
    EXPECT_EQ(descriptorsOn(pty.slavePath()), 1);
}

TEST_F(OpenCloseTest, ReopenTakesTheSettingsFoundThen)
{
    ASSERT_TRUE(port.open().succeeded());
    EXPECT_TRUE(port.close().succeeded());
    termios changed = pty.settings();
    changed.c_cflag |= CSTOPB;
    pty.setSettings(changed);
    changed = pty.settings();

    ASSERT_TRUE(port.open().succeeded());
    ASSERT_TRUE(port.setSpeed(57600).succeeded());
    ASSERT_TRUE(port.commitSettings().succeeded());
    EXPECT_TRUE(port.close().succeeded());
    EXPECT_EQ(settingsDifference(pty.settings(), changed), "");
}

// Bytes that waited on the line before the open are no replies to this
// handle: the open discards them, and the first read takes what the device
// sends after it. Output is never discarded: bytes written just before the
// close still reach the device.
TEST_F(OpenCloseTest, OpenDiscardsTheInputWaitingAndCloseKeepsTheOutput)
{
    pty.send({0x10, 0x20, 0x30});
    ASSERT_TRUE(pty.waitUntilQueuedForHost(3));
    ASSERT_TRUE(port.open().succeeded());
    EXPECT_EQ(port.bytesWaiting(), 0U);
    pty.send({0x40});
    EXPECT_EQ(port.read(3).bytes, (std::vector<std::uint8_t>{0x40}));
    ASSERT_EQ(port.write(std::string("ati\r")).ending, IoEnding::Complete);
    EXPECT_TRUE(port.close().succeeded());
    EXPECT_EQ(pty.receive(4), (std::vector<std::uint8_t>{'a', 't', 'i', '\r'}));
}

// Output stopped by the device's XOFF with bytes still queued: putting the
// settings back and closing wait for neither.
TEST_F(OpenCloseTest, CloseOnAStalledLineReturnsAndRestores)
{
    termios original = pty.settings();
    original.c_iflag |= IXON;
    pty.setSettings(original);
    original = pty.settings();
    ASSERT_TRUE(port.open().succeeded());
    ASSERT_TRUE(port.setSpeed(57600).succeeded());
    ASSERT_TRUE(port.commitSettings().succeeded());
    const std::vector<std::uint8_t> text(std::size_t{256} * 1024, 'x');
    ASSERT_EQ(port.write(text).ending, IoEnding::TimedOut) << "the line's buffers are full";
    pty.stopHostOutput();

    auto closing = std::async(std::launch::async, [&] { return port.close(); });
    ASSERT_EQ(closing.wait_for(std::chrono::seconds(5)), std::future_status::ready)
        << "close blocks on the stalled line";
    EXPECT_TRUE(closing.get().succeeded());
    EXPECT_FALSE(port.isOpen());
    EXPECT_EQ(settingsDifference(pty.settings(), original), "");
    EXPECT_EQ(descriptorsOn(pty.slavePath()), 1);
}

struct SpeedCase
{
    unsigned baud;
    speed_t speed;
};

void PrintTo(const SpeedCase& c, std::ostream* out)
{
    *out << c.baud;
}

class SupportedSpeedTest : public OpenCloseTest, public ::testing::WithParamInterface<SpeedCase>
{
};

TEST_P(SupportedSpeedTest, ReachesTheLine)
{
    const termios original = pty.settings();
    ASSERT_TRUE(port.open().succeeded());
    EXPECT_TRUE(port.setSpeed(GetParam().baud).succeeded());
    EXPECT_TRUE(port.commitSettings().succeeded());
    EXPECT_EQ(settingsDifference(pty.settings(), withSpeed(original, GetParam().speed)), "");
}

INSTANTIATE_TEST_SUITE_P(Speeds, SupportedSpeedTest,
                         ::testing::Values(SpeedCase{50, B50}, SpeedCase{9600, B9600},
                                           SpeedCase{57600, B57600}, SpeedCase{115200, B115200},
                                           SpeedCase{460800, B460800}),
                         [](const auto& info) { return std::to_string(info.param.baud); });

class UnsupportedSpeedTest : public OpenCloseTest, public ::testing::WithParamInterface<unsigned>
{
};

TEST_P(UnsupportedSpeedTest, SetsTheErrorMarkAndLeavesTheLine)
{
    const termios original = pty.settings();
    ASSERT_TRUE(port.open().succeeded());
    EXPECT_FALSE(port.setSpeed(GetParam()).succeeded());
    EXPECT_TRUE(port.hasSettingsError());
    EXPECT_FALSE(port.commitSettings().succeeded());

    // The mark stays: a later good speed does not reach the line either.
    EXPECT_TRUE(port.setSpeed(57600).succeeded());
    EXPECT_FALSE(port.commitSettings().succeeded());
    EXPECT_TRUE(port.hasSettingsError());
    EXPECT_EQ(settingsDifference(pty.settings(), original), "");
}

INSTANTIATE_TEST_SUITE_P(Speeds, UnsupportedSpeedTest, ::testing::Values(0U, 1U, 12345U, 57601U));

// Nodes that are no terminal, each made for the test under a scratch folder.
class NonTerminalTest : public ::testing::TestWithParam<BadPath>
{
protected:
    BadPathScene scene;
};

TEST_P(NonTerminalTest, FailsAndLeavesNoDescriptor)
{
    const std::string path = GetParam().make(scene);
    const auto before = openDescriptorCount();
    SerialPort port(path, "node", "test");
    const std::error_code error = port.open().error();
    EXPECT_EQ(error, std::error_code(GetParam().error, std::system_category())) << error.message();
    EXPECT_FALSE(port.isOpen());
    EXPECT_EQ(port.fileDescriptor(), -1);
    EXPECT_EQ(openDescriptorCount(), before);
}

INSTANTIATE_TEST_SUITE_P(Nodes, NonTerminalTest, ::testing::ValuesIn(nonTerminalNodes()),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
