// SPDX-License-Identifier: MIT
#include "serial/SerialPort.h"

#include "log/Log.h"
#include "posix/QuitRequest.h"
#include "posix/SystemCall.h"
#include "serial/LineObserver.h"
#include "serial/LineSettings.h"
#include "serial/ReadPacing.h"
#include "text/PrintableText.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <linux/serial.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pexa {

using posix::lastError;
using posix::retryOnInterrupt;
using posix::SystemResult;
using Clock = std::chrono::steady_clock;

namespace {
// The kernel's own limit on links followed in one path lookup.
constexpr int kMaxLinkHops = 40;
// Room for a pointer's "%p" text.
constexpr std::size_t kAddressCapacity = 32;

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
    std::array<pollfd, 2> fds{{{fd, events, 0}, {posix::quitRequestDescriptor(), POLLIN, 0}}};
    for (;;) {
        if (posix::quitRequested())
            return Readiness::QuitRequested;
        const timespec timeout = posix::timespecOf(deadline - Clock::now());
        const int ready = ::ppoll(fds.data(), fds.size(), &timeout, nullptr);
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

// What one step of a read gave: the bytes the line had, or the read's end.
struct ReadStep
{
    std::size_t count = 0;          // bytes taken
    std::optional<IoEnding> ending; // set when the read ends here
    std::error_code error;          // set for HungUp (when the line said why) and Failed
};

// How a failed read() or write() ends the exchange, errno telling why: EIO is
// what a tty whose device has gone answers.
IoEnding endingOfFailure()
{
    return errno == EIO ? IoEnding::HungUp : IoEnding::Failed;
}

// The descriptor set non-blocking for as long as this lives, blocking again
// after. A blocking read() or write() on a tty can wait with no deadline and
// through every signal: another reader of the line can take the bytes a wait
// saw before our read() does, and a line stopped by XOFF takes nothing. Only
// the waits, which keep to their deadlines and end on a quit request, wait.
class NonBlockingScope
{
public:
    NonBlockingScope(const posix::UniqueFd& fd, int blockingFlags)
        : m_fd(fd.get()), m_blockingFlags(blockingFlags)
    {
        if (::fcntl(m_fd, F_SETFL, m_blockingFlags | O_NONBLOCK) != 0)
            m_error = lastError();
    }
    ~NonBlockingScope()
    {
        if (!m_error)
            ::fcntl(m_fd, F_SETFL, m_blockingFlags);
    }
    NonBlockingScope(const NonBlockingScope&) = delete;
    NonBlockingScope& operator=(const NonBlockingScope&) = delete;

    // Why the descriptor could not be set non-blocking; empty when it is.
    const std::error_code& error() const { return m_error; }

private:
    int m_fd;
    int m_blockingFlags;
    std::error_code m_error;
};

// read() took nothing though the wait saw input, and did not say it hung up.
// A line that hung up since fails every request; a line that edits lines
// (ICANON) gives nothing for its end-of-file character at the start of a
// line, which a reply byte can be: end of input, with the device still
// there. Otherwise another reader took the bytes first, and the read waits
// on (nothing).
std::optional<ReadStep> endOfInput(int fd)
{
    termios line{};
    if (::tcgetattr(fd, &line) != 0)
        return ReadStep{0, endingOfFailure(), lastError()};
    if ((line.c_lflag & ICANON) != 0)
        return ReadStep{0, IoEnding::Failed, errorOf(std::errc::no_message_available)};
    return std::nullopt;
}

// Waits for input until the deadline and takes what the line has into room,
// from a descriptor set non-blocking. A wake-up that finds nothing to take
// goes on waiting to the same deadline, however often another reader is
// first: no wait outlasts the one time-out it was given.
ReadStep takeInput(int fd, std::span<std::uint8_t> room, Clock::time_point deadline)
{
    for (;;) {
        short revents = 0;
        std::error_code error;
        switch (waitUntil(fd, POLLIN, deadline, revents, error)) {
        case Readiness::Ready:
            break;
        case Readiness::TimedOut:
            return {0, IoEnding::TimedOut, {}};
        case Readiness::QuitRequested:
            return {0, IoEnding::Failed, errorOf(std::errc::operation_canceled)};
        case Readiness::Failed:
            return {0, IoEnding::Failed, error};
        }
        if ((revents & POLLIN) == 0) {
            if ((revents & POLLHUP) != 0)
                return {0, IoEnding::HungUp, {}};
            return {0, IoEnding::Failed,
                    errorOf((revents & POLLNVAL) != 0 ? std::errc::bad_file_descriptor
                                                      : std::errc::io_error)};
        }
        const ssize_t n = retryOnInterrupt([&] { return ::read(fd, room.data(), room.size()); });
        if (n > 0)
            return {static_cast<std::size_t>(n), std::nullopt, {}};
        if (n == 0 && (revents & POLLHUP) != 0)
            return {0, IoEnding::HungUp, {}};
        if (n == 0) {
            if (auto ended = endOfInput(fd))
                return *ended;
            continue;
        }
        if (errno != EAGAIN)
            return {0, endingOfFailure(), lastError()};
    }
}

// The node a path leads to, following symbolic links of the last component
// only (a /dev/serial/by-id link, the simulator's --link). realpath() would
// also resolve the directories, which device nodes never need.
std::string followLinks(const std::string& path)
{
    std::filesystem::path node = path;
    for (int hops = 0; hops < kMaxLinkHops; ++hops) {
        struct stat info
        {
        };
        if (::lstat(node.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            break;
        std::array<char, PATH_MAX> target{};
        const ssize_t length = ::readlink(node.c_str(), target.data(), target.size());
        if (length <= 0 || static_cast<std::size_t>(length) == target.size())
            break;
        const std::filesystem::path next(
            std::string(target.data(), static_cast<std::size_t>(length)));
        node = next.is_absolute() ? next : node.parent_path() / next;
    }
    return node.lexically_normal().string();
}

// How a tty answers once its device has gone (a hung-up line, an adapter
// pulled out): nothing can be set on it any more.
bool isLineGone(const std::error_code& error)
{
    return error == std::errc::io_error || error == std::errc::no_such_device;
}

SystemResult setLowLatencyFlag(int fd, bool on, int* flagsFound)
{
    serial_struct info{};
    if (::ioctl(fd, TIOCGSERIAL, &info) != 0)
        return SystemResult::failure(lastError());
    if (flagsFound)
        *flagsFound = info.flags;
    constexpr int kLowLatency = static_cast<int>(ASYNC_LOW_LATENCY);
    info.flags = on ? (info.flags | kLowLatency) : (info.flags & ~kLowLatency);
    if (::ioctl(fd, TIOCSSERIAL, &info) != 0)
        return SystemResult::failure(lastError());
    return SystemResult::success();
}
} // namespace

SerialPort::SerialPort(std::string path, std::string name, std::string type, Seconds readTimeout)
    : m_path(std::move(path)), m_name(std::move(name)), m_type(std::move(type)),
      m_readTimeout(readTimeout)
{
}

// Nobody is left to tell of a line not put back.
SerialPort::~SerialPort()
{
    static_cast<void>(close());
}

SystemResult SerialPort::open()
{
    if (isOpen())
        return SystemResult::success();
    if (m_path.find('\0') != std::string::npos)
        return SystemResult::failure(std::errc::invalid_argument);
    // Non-blocking for the open itself: a blocking open of a port without
    // CLOCAL waits for carrier, which a device that never raises DCD never
    // gives. The descriptor blocks again after the open, except while a read or
    // a write lasts.
    posix::UniqueFd fd(retryOnInterrupt(
        [&] { return ::open(m_path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC); }));
    if (!fd)
        return SystemResult::failure(lastError());

    termios settings{};
    if (::tcgetattr(fd.get(), &settings) != 0 || ::tcflush(fd.get(), TCIFLUSH) != 0)
        return SystemResult::failure(lastError());
    // The status flags are ours from here on: read once, they serve every
    // switch to non-blocking and back.
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        return SystemResult::failure(lastError());

    m_blockingFlags = flags & ~O_NONBLOCK;
    m_resolvedPath = followLinks(m_path);
    m_fd = std::move(fd);
    m_settingsAtOpen = settings;
    m_workingSettings = settings;
    m_hungUp = false;
    return SystemResult::success();
}

SystemResult SerialPort::close()
{
    if (!isOpen())
        return SystemResult::success();
    // Non-blocking first, so neither restoring the settings nor the close
    // waits for output that a stalled line will never drain.
    ::fcntl(m_fd.get(), F_SETFL, m_blockingFlags | O_NONBLOCK);
    SystemResult restored = SystemResult::success();
    const auto putBack = [&](const char* what, const SystemResult& step) {
        if (step.succeeded())
            return;
        if (m_hungUp || isLineGone(step.error())) {
            logTopicLine("serial", "%s of %s not put back, the device is gone: %s", what,
                         text::printable(m_path).c_str(), step.error().message().c_str());
            return;
        }
        if (restored.succeeded())
            restored = step;
    };
    putBack("line settings", ::tcsetattr(m_fd.get(), TCSANOW, &m_settingsAtOpen) == 0
                                 ? SystemResult::success()
                                 : SystemResult::failure(lastError()));
    if (m_serialFlagsFound)
        putBack(
            "low-latency flag",
            setLowLatencyFlag(m_fd.get(), (*m_serialFlagsFound & ASYNC_LOW_LATENCY) != 0, nullptr));
    m_serialFlagsFound.reset();
    m_fd.reset();
    if (m_observer)
        m_observer->closed();
    return restored;
}

void SerialPort::noteHungUp()
{
    if (!m_hungUp && m_observer)
        m_observer->hungUp();
    m_hungUp = true;
}

SystemResult SerialPort::askLowLatency()
{
    if (!isOpen())
        return SystemResult::failure(std::errc::bad_file_descriptor);
    int found = 0;
    const SystemResult asked = setLowLatencyFlag(m_fd.get(), true, &found);
    if (asked.succeeded() && !m_serialFlagsFound)
        m_serialFlagsFound = found;
    return asked;
}

SystemResult SerialPort::setSpeed(unsigned baud)
{
    const speed_t speed = speedConstant(baud);
    if (speed == B0 || ::cfsetispeed(&m_workingSettings, speed) != 0 ||
        ::cfsetospeed(&m_workingSettings, speed) != 0) {
        const auto failed = SystemResult::failure(std::errc::invalid_argument);
        if (m_settingsMark.succeeded())
            m_settingsMark = failed;
        return failed;
    }
    return SystemResult::success();
}

SystemResult SerialPort::commitSettings()
{
    if (!m_settingsMark.succeeded())
        return m_settingsMark;
    if (!isOpen())
        return SystemResult::failure(std::errc::bad_file_descriptor);
    if (::tcsetattr(m_fd.get(), TCSANOW, &m_workingSettings) != 0) {
        m_settingsMark = SystemResult::failure(lastError());
        return m_settingsMark;
    }
    return SystemResult::success();
}

SystemResult SerialPort::applySettings(const termios& settings)
{
    if (!isOpen())
        return SystemResult::failure(std::errc::bad_file_descriptor);
    if (::tcsetattr(m_fd.get(), TCSANOW, &settings) != 0)
        return SystemResult::failure(lastError());
    m_workingSettings = settings;
    return SystemResult::success();
}

WriteResult SerialPort::write(std::span<const std::uint8_t> bytes)
{
    return writeTold(bytes, false);
}

WriteResult SerialPort::writeTold(std::span<const std::uint8_t> bytes, bool text)
{
    if (!isOpen())
        return {0, IoEnding::Failed, errorOf(std::errc::bad_file_descriptor)};
    const WriteResult result = [&] {
        const NonBlockingScope nonBlocking(m_fd, m_blockingFlags);
        if (nonBlocking.error())
            return WriteResult{0, IoEnding::Failed, nonBlocking.error()};
        return writeWithin(bytes, fromNow(m_readTimeout));
    }();
    if (m_observer && result.written > 0) {
        const auto taken = bytes.first(result.written);
        text ? m_observer->textSent(taken) : m_observer->hostWrote(taken);
    }
    if (result.ending == IoEnding::HungUp)
        noteHungUp();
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
            return {written, endingOfFailure(), lastError()};

        short revents = 0;
        std::error_code error;
        switch (waitUntil(m_fd.get(), POLLOUT, deadline, revents, error)) {
        case Readiness::Ready:
            if ((revents & POLLOUT) != 0)
                break;
            if ((revents & POLLHUP) != 0)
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
    return writeTold(
        std::span(reinterpret_cast<const std::uint8_t*>(utf8Text.data()), utf8Text.size()), true);
}

ReadResult SerialPort::read(std::size_t maxBytes)
{
    if (!isOpen())
        return {std::nullopt, IoEnding::Failed, errorOf(std::errc::bad_file_descriptor),
                std::nullopt};
    if (maxBytes == 0)
        return {std::nullopt, IoEnding::Complete, {}, std::nullopt};
    const auto start = Clock::now();

    std::vector<std::uint8_t> taken(maxBytes);
    std::size_t count = 0;
    std::optional<Clock::time_point> firstByteAt;
    auto gathered = [&](IoEnding ending) {
        if (count == 0)
            return ReadResult{std::nullopt, ending, {}, std::nullopt};
        taken.resize(count);
        return ReadResult{std::move(taken), ending, {}, firstByteAt};
    };
    const NonBlockingScope nonBlocking(m_fd, m_blockingFlags);
    if (nonBlocking.error())
        return {std::nullopt, IoEnding::Failed, nonBlocking.error(), std::nullopt};
    ReadPacing pacing(m_fd.get(), m_workingSettings);
    ReadPacing::Duration quiet{};
    for (;;) {
        // Every wait gets a full time-out, however long the read has run,
        // less the quiet time a hold-off has already seen.
        const ReadStep step =
            takeInput(m_fd.get(), std::span(taken).subspan(count), fromNow(m_readTimeout) - quiet);
        if (step.ending == IoEnding::TimedOut)
            return gathered(IoEnding::TimedOut);
        // After a hang-up or failure the bytes taken are lost.
        if (step.ending == IoEnding::HungUp)
            noteHungUp();
        if (step.ending)
            return {std::nullopt, *step.ending, step.error, std::nullopt};
        if (count == 0 && step.count > 0)
            firstByteAt = Clock::now();
        if (m_observer && step.count > 0)
            m_observer->deviceSent(std::span(taken).subspan(count, step.count));
        count += step.count;
        if (count == maxBytes)
            return gathered(IoEnding::Complete);
        if (Clock::now() - start >= m_readTimeout)
            return gathered(IoEnding::TimedOut);
        quiet = pacing.holdOff(count, maxBytes,
                               std::chrono::duration_cast<ReadPacing::Duration>(
                                   m_readTimeout - (Clock::now() - start)));
    }
}

SystemResult SerialPort::discardInput()
{
    if (!isOpen())
        return SystemResult::failure(std::errc::bad_file_descriptor);
    if (::tcflush(m_fd.get(), TCIFLUSH) != 0)
        return SystemResult::failure(lastError());
    return SystemResult::success();
}

std::size_t SerialPort::bytesWaiting() const
{
    int count = 0;
    if (!isOpen() || ::ioctl(m_fd.get(), TIOCINQ, &count) != 0 || count < 0)
        return 0;
    return static_cast<std::size_t>(count);
}

std::string SerialPort::description() const
{
    const std::string fileHandle =
        isOpen() ? "<fd " + std::to_string(m_fd.get()) + ">" : std::string("(null)");
    std::array<char, kAddressCapacity> address{};
    std::snprintf(address.data(), address.size(), "%p", static_cast<const void*>(this));
    return "<SerialPort: address: " + std::string(address.data()) + ", name: " + m_name +
           ", path: " + m_path + ", type: " + m_type + ", fileHandle: " + fileHandle +
           ", fileDescriptor: " + std::to_string(fileDescriptor()) + ">";
}

} // namespace pexa
