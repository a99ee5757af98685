// SPDX-License-Identifier: MIT
#include "serial/SerialPort.h"

#include "serial/LineSettings.h"
#include "serial/SystemCall.h"

#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pexa {

using sys::lastError;
using sys::retryOnInterrupt;

namespace {
// The node a path leads to, following symbolic links of the last component
// only (a /dev/serial/by-id link, the simulator's --link). realpath() would
// also resolve the directories, which device nodes never need.
std::string followLinks(const std::string& path)
{
    std::filesystem::path node = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info
        {
        };
        if (::lstat(node.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            break;
        char target[PATH_MAX];
        const ssize_t length = ::readlink(node.c_str(), target, sizeof target);
        if (length <= 0 || static_cast<std::size_t>(length) == sizeof target)
            break;
        const std::filesystem::path next(std::string(target, static_cast<std::size_t>(length)));
        node = next.is_absolute() ? next : node.parent_path() / next;
    }
    return node.lexically_normal().string();
}
} // namespace

SerialPort::SerialPort(std::string path, std::string name, std::string type)
    : m_path(std::move(path)), m_name(std::move(name)), m_type(std::move(type))
{
}

SerialPort::~SerialPort()
{
    close();
}

std::error_code SerialPort::open()
{
    if (isOpen())
        return {};
    // Non-blocking for the open itself: a blocking open of a port without
    // CLOCAL waits for carrier, which a device that never raises DCD never
    // gives. All I/O after the open blocks again.
    const int fd = retryOnInterrupt(
        [&] { return ::open(m_path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC); });
    if (fd < 0)
        return lastError();

    termios settings{};
    if (::tcgetattr(fd, &settings) != 0) {
        const auto error = lastError();
        ::close(fd);
        return error;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        const auto error = lastError();
        ::close(fd);
        return error;
    }

    m_resolvedPath = followLinks(m_path);
    m_fd = fd;
    m_settingsAtOpen = settings;
    m_workingSettings = settings;
    m_hungUp = false;
    return {};
}

void SerialPort::close()
{
    if (!isOpen())
        return;
    // Non-blocking first, so neither restoring the settings nor the close
    // waits for output that a stalled line will never drain.
    const int flags = ::fcntl(m_fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(m_fd, F_SETFL, flags | O_NONBLOCK);
    ::tcsetattr(m_fd, TCSANOW, &m_settingsAtOpen);
    ::close(m_fd);
    m_fd = -1;
}

bool SerialPort::setSpeed(unsigned baud)
{
    const speed_t speed = speedConstant(baud);
    if (speed == B0 || ::cfsetispeed(&m_workingSettings, speed) != 0 ||
        ::cfsetospeed(&m_workingSettings, speed) != 0) {
        m_settingsError = true;
        return false;
    }
    return true;
}

bool SerialPort::commitSettings()
{
    if (m_settingsError || !isOpen())
        return false;
    if (::tcsetattr(m_fd, TCSANOW, &m_workingSettings) != 0) {
        m_settingsError = true;
        return false;
    }
    return true;
}

bool SerialPort::write(std::span<const std::uint8_t> bytes)
{
    if (!isOpen())
        return false;
    const ssize_t written =
        retryOnInterrupt([&] { return ::write(m_fd, bytes.data(), bytes.size()); });
    return written >= 0 && static_cast<std::size_t>(written) == bytes.size();
}

bool SerialPort::write(const std::string& utf8Text)
{
    return write(
        std::span(reinterpret_cast<const std::uint8_t*>(utf8Text.data()), utf8Text.size()));
}

std::optional<std::vector<std::uint8_t>> SerialPort::read(std::size_t maxBytes)
{
    if (!isOpen() || maxBytes == 0)
        return std::nullopt;
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const int waitMs = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(m_readTimeout).count());

    std::vector<std::uint8_t> taken(maxBytes);
    std::size_t count = 0;
    auto hangUp = [this] {
        m_hungUp = true;
        return std::nullopt;
    };
    for (;;) {
        // Every wait gets a full time-out, however long the read has run.
        pollfd p{m_fd, POLLIN, 0};
        const int ready = retryOnInterrupt([&] { return ::poll(&p, 1, waitMs); });
        if (ready < 0)
            return std::nullopt;
        if (ready == 0)
            break;
        if (p.revents & POLLIN) {
            const ssize_t n = retryOnInterrupt(
                [&] { return ::read(m_fd, taken.data() + count, maxBytes - count); });
            if (n == 0)
                return hangUp();
            if (n < 0) {
                if (errno == EAGAIN)
                    continue;
                if (errno == EIO)
                    return hangUp();
                return std::nullopt;
            }
            count += static_cast<std::size_t>(n);
        } else if (p.revents & POLLHUP) {
            return hangUp();
        } else {
            return std::nullopt; // POLLERR, POLLNVAL
        }
        if (count == maxBytes || Clock::now() - start >= m_readTimeout)
            break;
    }
    if (count == 0)
        return std::nullopt;
    taken.resize(count);
    return taken;
}

std::string SerialPort::description() const
{
    char fileHandle[32] = "(null)";
    if (isOpen())
        std::snprintf(fileHandle, sizeof fileHandle, "<fd %d>", m_fd);
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
    return "<SerialPort: address: " + std::string(address) + ", name: " + m_name +
           ", path: " + m_path + ", type: " + m_type + ", fileHandle: " + fileHandle +
           ", fileDescriptor: " + std::to_string(m_fd) + ">";
}

} // namespace pexa
