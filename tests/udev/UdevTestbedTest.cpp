// SPDX-License-Identifier: MIT
// The testbed's pty-backed nodes, as the device link's tests use them.

#include "UdevTestbed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace pexa::test {
namespace {

// Generous: only reached when the bytes never come.
constexpr int kDeadlineMs = 10'000;

// Reads count bytes from fd, or fewer if the deadline passes first.
std::string readBytes(int fd, std::size_t count)
{
    std::string bytes;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDeadlineMs);
    // A read may return fewer bytes than asked for, so the loop collects pieces until count is
    // reached.
    while (bytes.size() < count && std::chrono::steady_clock::now() < deadline) {
        pollfd ready{fd, POLLIN, 0};
        if (::poll(&ready, 1, kDeadlineMs) <= 0)
            continue;
        std::array<char, 64> buffer{};
        // Capped at what is still missing, so bytes beyond count stay in the line for the next
        // call.
        const ssize_t n = ::read(fd, buffer.data(), std::min(buffer.size(), count - bytes.size()));
        // End of file or an error, such as a hung-up line, ends the wait early with the bytes so
        // far.
        if (n <= 0)
            break;
        bytes.append(buffer.data(), static_cast<std::size_t>(n));
    }
    return bytes;
}

class PtyBackedNodeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testbed.addPtyUsbSerial("ttyUSB0");
        // O_NOCTTY keeps the pty from becoming the test process's controlling terminal.
        fd = ::open("/dev/ttyUSB0", O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(fd, 0) << "open: " << std::strerror(errno);
    }

    void TearDown() override
    {
        if (fd >= 0)
            ::close(fd);
    }

    UdevTestbed testbed;
    // Stays -1 when SetUp() cannot open the node, and TearDown() then has nothing to close.
    int fd = -1;
};

TEST_F(PtyBackedNodeTest, OpenReachesTheTestsEnd)
{
    const int device = testbed.deviceFd("/dev/ttyUSB0");

    // No newline is sent: a line in canonical mode would hold the four bytes back, so their
    // arrival also depends on the raw setting.
    ASSERT_EQ(::write(device, "ping", 4), 4);
    EXPECT_EQ(readBytes(fd, 4), "ping");
    ASSERT_EQ(::write(fd, "pong", 4), 4);
    EXPECT_EQ(readBytes(device, 4), "pong");
}

TEST_F(PtyBackedNodeTest, LineSettingsAreSharedWithTheTestsEnd)
{
    termios settings{};
    ASSERT_EQ(::tcgetattr(fd, &settings), 0) << std::strerror(errno);
    EXPECT_EQ(settings.c_lflag & (ICANON | ECHO), 0U) << "the line starts raw";

    ::cfsetspeed(&settings, B57600);
    ASSERT_EQ(::tcsetattr(fd, TCSANOW, &settings), 0) << std::strerror(errno);

    // Set through the node and read back through the other end, which shows that the two share
    // their settings.
    termios seen{};
    ASSERT_EQ(::tcgetattr(testbed.deviceFd("/dev/ttyUSB0"), &seen), 0);
    EXPECT_EQ(::cfgetospeed(&seen), speed_t(B57600));
}

} // namespace
} // namespace pexa::test
