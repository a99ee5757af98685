// SPDX-License-Identifier: MIT
#include "serial/SerialPort.h"

#include "posix/QuitRequest.h"
#include "posix/SystemCall.h"
#include "serial/LineSettings.h"
#include "serial/ReadPacing.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace pexa {

using posix::lastError;
using posix::retryOnInterrupt;
using Clock = std::chrono::steady_clock;

namespace {
std::error_code errorOf(std::errc code)
{
    return std::make_error_code(code);
}

enum class Readiness
{
    Ready,
    TimedOut,
    QuitRequested,
    Failed,
};

// Waits until fd is ready for events or the deadline has come, whichever is
// first. A signal does not restart the wait: it goes on to the same
// deadline, so it is neither cut short nor drawn out. A quit request ends
// it at once.
Readiness waitUntil(int fd, short events, Clock::time_point deadline, short& revents,
                    std::error_code& error)
{
    pollfd fds[2] = {{fd, events, 0}, {posix::quitRequestDescriptor(), POLLIN, 0}};
    for (;;) {
        if (posix::quitRequested())
            return Readiness::QuitRequested;
        const auto left = std::max(Clock::duration::zero(), deadline - Clock::now());
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
        const timespec timeout{static_cast<time_t>(seconds.count()),
                               static_cast<long>(std::chrono::nanoseconds(left - seconds).count())};
        const int ready = ::ppoll(fds, 2, &timeout, nullptr);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0) {
            error = lastError();
            return Readiness::Failed;
        }
        if (ready == 0)
            return Readiness::TimedOut;
        if (fds[1].revents != 0)
            return Readiness::QuitRequested;
        revents = fds[0].revents;
        return Readiness::Ready;
    }
}

Clock::time_point fromNow(SerialPort::Seconds timeout)
{
    return Clock::now() + std::chrono::duration_cast<Clock::duration>(timeout);
}

// Switches O_NONBLOCK on the descriptor, giving the error if it fails.
std::error_code setNonBlocking(int fd, bool on)
{
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, on ? flags | O_NONBLOCK : flags & ~O_NONBLOCK) != 0)
        return lastError();
    return {};
}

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
    if (m_path.find('\0') != std::string::npos)
        return errorOf(std::errc::invalid_argument);
    // Non-blocking for the open itself: a blocking open of a port without
    // CLOCAL waits for carrier, which a device that never raises DCD never
    // gives. All I/O after the open blocks again.
    posix::UniqueFd fd(retryOnInterrupt(
        [&] { return ::open(m_path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC); }));
    if (!fd)
        return lastError();

    termios settings{};
    if (::tcgetattr(fd.get(), &settings) != 0)
        return lastError();
    if (const auto error = setNonBlocking(fd.get(), false))
        return error;

    m_resolvedPath = followLinks(m_path);
    m_fd = std::move(fd);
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
    [[maybe_unused]] const auto ignored = setNonBlocking(m_fd.get(), true);
    ::tcsetattr(m_fd.get(), TCSANOW, &m_settingsAtOpen);
    m_fd.reset();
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
    if (::tcsetattr(m_fd.get(), TCSANOW, &m_workingSettings) != 0) {
        m_settingsError = true;
        return false;
    }
    return true;
}

std::error_code SerialPort::applySettings(const termios& settings)
{
    if (!isOpen())
        return std::make_error_code(std::errc::bad_file_descriptor);
    if (::tcsetattr(m_fd.get(), TCSANOW, &settings) != 0)
        return lastError();
    m_workingSettings = settings;
    return {};
}

WriteResult SerialPort::write(std::span<const std::uint8_t> bytes)
{
    if (!isOpen())
        return {0, IoEnding::Failed, errorOf(std::errc::bad_file_descriptor)};
    // Non-blocking while it lasts: a blocking write() to a line stopped by
    // XOFF, or to a device that never drains, would never return.
    if (const auto error = setNonBlocking(m_fd.get(), true))
        return {0, IoEnding::Failed, error};
    const auto result = writeWithin(bytes, fromNow(m_readTimeout));
    [[maybe_unused]] const auto ignored = setNonBlocking(m_fd.get(), false);
    return result;
}

WriteResult SerialPort::writeWithin(std::span<const std::uint8_t> bytes, Clock::time_point deadline)
{
    std::size_t written = 0;
    while (written < bytes.size()) {
        if (posix::quitRequested())
            return {written, IoEnding::Failed, errorOf(std::errc::operation_canceled)};
        const ssize_t n = ::write(m_fd.get(), bytes.data() + written, bytes.size() - written);
        if (n > 0) {
            written += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN)
            return {written, errno == EIO ? IoEnding::HungUp : IoEnding::Failed, lastError()};

        short revents = 0;
        std::error_code error;
        switch (waitUntil(m_fd.get(), POLLOUT, deadline, revents, error)) {
        case Readiness::Ready:
            if (revents & POLLOUT)
                break;
            if (revents & POLLHUP)
                return {written, IoEnding::HungUp, errorOf(std::errc::io_error)};
            return {written, IoEnding::Failed, errorOf(std::errc::io_error)};
        case Readiness::TimedOut:
            return {written, IoEnding::TimedOut, errorOf(std::errc::timed_out)};
        case Readiness::QuitRequested:
            return {written, IoEnding::Failed, errorOf(std::errc::operation_canceled)};
        case Readiness::Failed:
            return {written, IoEnding::Failed, error};
        }
    }
    return {written, IoEnding::Complete, {}};
}

WriteResult SerialPort::write(const std::string& utf8Text)
{
    return write(
        std::span(reinterpret_cast<const std::uint8_t*>(utf8Text.data()), utf8Text.size()));
}

ReadResult SerialPort::read(std::size_t maxBytes)
{
    if (!isOpen())
        return {std::nullopt, IoEnding::Failed, errorOf(std::errc::bad_file_descriptor)};
    if (maxBytes == 0)
        return {std::nullopt, IoEnding::Complete, {}};
    const auto start = Clock::now();

    std::vector<std::uint8_t> taken(maxBytes);
    std::size_t count = 0;
    auto hangUp = [this](std::error_code error = {}) {
        m_hungUp = true;
        return ReadResult{std::nullopt, IoEnding::HungUp, error};
    };
    auto failure = [](std::error_code error) {
        return ReadResult{std::nullopt, IoEnding::Failed, error};
    };
    auto gathered = [&](IoEnding ending) {
        if (count == 0)
            return ReadResult{std::nullopt, ending, {}};
        taken.resize(count);
        return ReadResult{std::move(taken), ending, {}};
    };
    ReadPacing pacing(m_fd.get(), m_workingSettings);
    ReadPacing::Duration quiet{};
    for (;;) {
        // Every wait gets a full time-out, however long the read has run,
        // less the quiet time a hold-off has already seen.
        short revents = 0;
        std::error_code error;
        switch (waitUntil(m_fd.get(), POLLIN, fromNow(m_readTimeout) - quiet, revents, error)) {
        case Readiness::Ready:
            break;
        case Readiness::TimedOut:
            return gathered(IoEnding::TimedOut);
        case Readiness::QuitRequested:
            return failure(errorOf(std::errc::operation_canceled));
        case Readiness::Failed:
            return failure(error);
        }
        if (revents & POLLIN) {
            const ssize_t n = retryOnInterrupt(
                [&] { return ::read(m_fd.get(), taken.data() + count, maxBytes - count); });
            if (n == 0)
                return hangUp();
            if (n < 0) {
                if (errno == EAGAIN)
                    continue;
                if (errno == EIO)
                    return hangUp(lastError());
                return failure(lastError());
            }
            count += static_cast<std::size_t>(n);
        } else if (revents & POLLHUP) {
            return hangUp();
        } else {
            return failure(errorOf((revents & POLLNVAL) ? std::errc::bad_file_descriptor
                                                        : std::errc::io_error));
        }
        if (count == maxBytes)
            return gathered(IoEnding::Complete);
        if (Clock::now() - start >= m_readTimeout)
            return gathered(IoEnding::TimedOut);
        quiet = pacing.holdOff(count, maxBytes,
                               std::chrono::duration_cast<ReadPacing::Duration>(
                                   m_readTimeout - (Clock::now() - start)));
    }
}

std::string SerialPort::description() const
{
    char fileHandle[32] = "(null)";
    if (isOpen())
        std::snprintf(fileHandle, sizeof fileHandle, "<fd %d>", m_fd.get());
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
    return "<SerialPort: address: " + std::string(address) + ", name: " + m_name +
           ", path: " + m_path + ", type: " + m_type + ", fileHandle: " + fileHandle +
           ", fileDescriptor: " + std::to_string(fileDescriptor()) + ">";
}

} // namespace pexa
