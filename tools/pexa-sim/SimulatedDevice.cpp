// SPDX-License-Identifier: MIT
#include "pexa-sim/SimulatedDevice.h"

#include "posix/PromptWakeup.h"
#include "posix/RawPty.h"
#include "posix/SystemCall.h"
#include "protocol/DeviceProtocol.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/timerfd.h>

namespace pexa::sim {

using posix::lastError;
using posix::retryOnInterrupt;

namespace {
constexpr std::size_t kReadChunk = 256;
constexpr std::uint64_t kBitsPerByte = 10;
constexpr std::uint64_t kNanosPerSecond = 1'000'000'000;

[[noreturn]] void fail(const std::string& what)
{
    throw std::system_error(lastError(), what);
}
} // namespace

SimulatedDevice::SimulatedDevice(const SimOptions& options)
    : SimulatedDevice(posix::valueOrThrow(posix::openRawPty()), -1, options)
{
}

SimulatedDevice::SimulatedDevice(int master, const SimOptions& options)
    : SimulatedDevice(posix::RawPty{}, master, options)
{
}

SimulatedDevice::SimulatedDevice(posix::RawPty pty, int borrowedMaster, const SimOptions& options)
    : m_options(options), m_model(options), m_log(options.logFile, options.recordInMemory),
      m_ownMaster(std::move(pty.master)), m_heldSlave(std::move(pty.slave)),
      m_master(m_ownMaster ? m_ownMaster.get() : borrowedMaster),
      m_slavePath(posix::valueOrThrow(posix::slavePathOf(m_master))),
      m_wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      m_dueTimer(::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK))
{
    if (!m_wake)
        fail("cannot make an eventfd");
    if (!m_dueTimer)
        fail("cannot make a timerfd");
    m_thread = std::thread([this] { serve(); });
}

SimulatedDevice::~SimulatedDevice()
{
    stop();
}

void SimulatedDevice::stop()
{
    const std::uint64_t one = 1;
    retryOnInterrupt([&] { return ::write(m_wake.get(), &one, sizeof one); });
    if (m_thread.joinable())
        m_thread.join();
}

posix::SystemResult SimulatedDevice::status() const
{
    if (finished() && m_error)
        return posix::SystemResult::failure(m_error);
    return posix::SystemResult::success();
}

void SimulatedDevice::serve()
{
    // A device keeps its line's timing whatever the host is doing. Line
    // pacing waits a few hundred microseconds per byte, which the default
    // timer slack of 50 us would stretch, and with every core busy a request
    // would wait for a busy task's whole time slice before it is taken up.
    posix::wakePromptly();
    const int flags = ::fcntl(m_master, F_GETFL);
    ::fcntl(m_master, F_SETFL, flags | O_NONBLOCK);
    while (serveBytes()) {
    }
    if (m_master >= 0)
        ::fcntl(m_master, F_SETFL, flags);
    m_finished.store(true, std::memory_order_release);
}

// Reads what the host has sent and answers it; false once serving ends.
bool SimulatedDevice::serveBytes()
{
    if (waitFor(POLLIN, std::nullopt) == Wait::Ended)
        return false;
    std::array<std::uint8_t, kReadChunk> buffer;
    const auto n = retryOnInterrupt([&] { return ::read(m_master, buffer.data(), buffer.size()); });
    if (n < 0 && errno == EAGAIN)
        return true;
    if (n <= 0) {
        m_error = n == 0 ? std::make_error_code(std::errc::io_error) : lastError();
        return false;
    }
    return std::all_of(buffer.begin(), buffer.begin() + n,
                       [this](std::uint8_t byte) { return take(byte); });
}

bool SimulatedDevice::take(std::uint8_t byte)
{
    const auto takenAt = Clock::now();
    m_log.received(byte);
    if (m_options.replay)
        return takeRecorded(byte, takenAt);
    auto reply = m_options.script ? m_options.script(byte) : m_model.answer(byte);
    const bool last = m_options.hangupAfter && DeviceModel::isRequest(byte) &&
                      ++m_requests == *m_options.hangupAfter;
    if (last && byte == protocol::kFrameRequest)
        reply.resize(reply.size() / 2);
    if (!send(byte, reply, takenAt))
        return false;
    if (last)
        hangUp();
    return !last;
}

// Plays a recorded reply at its times; false once serving ends.
bool SimulatedDevice::takeRecorded(std::uint8_t byte, Clock::time_point takenAt)
{
    const auto reply = m_options.replay(byte);
    std::vector<std::uint8_t> sent;
    bool serving = true;
    for (const auto& part : reply.parts) {
        std::size_t written = 0;
        serving = waitUntil(takenAt + part.after) && writeLogged(part.bytes, written);
        const auto out = std::span(part.bytes).first(written);
        sent.insert(sent.end(), out.begin(), out.end());
        if (!serving)
            break;
    }
    if (!sent.empty())
        m_log.sent(byte, sent);
    if (serving && reply.hangUpAfter && waitUntil(takenAt + *reply.hangUpAfter)) {
        hangUp();
        return false;
    }
    return serving && !reply.hangUpAfter;
}

bool SimulatedDevice::send(std::uint8_t request, std::span<const std::uint8_t> reply,
                           Clock::time_point takenAt)
{
    if (reply.empty())
        return true;
    // Each handover has its due time counted from the end of the request
    // byte, so that a late wake-up for one does not push back the ones after
    // it. Requests are taken only once the reply before has gone, so replies
    // never overlap.
    const auto start = takenAt + lineTime(1);
    std::size_t written = 0;
    bool serving = true;
    while (serving && written < reply.size()) {
        const Handover next = nextHandover(written, reply.size());
        serving =
            waitUntil(start + next.due) && writeLogged(reply.subspan(written, next.bytes), written);
    }
    if (written > 0)
        m_log.sent(request, reply.first(written));
    return serving;
}

// The bytes after the first `sent` of a reply of `size` that reach the host
// together next, and when, counted from the reply's start. Spaced bytes go
// one by one, as each has come; an adapter holds them as they come until a
// packet is full or its latency has passed since the first of them.
SimulatedDevice::Handover SimulatedDevice::nextHandover(std::size_t sent, std::size_t size) const
{
    const std::size_t left = size - sent;
    if (m_options.adapterLatencyMillis == 0) {
        if (replyTime(1) > Clock::duration::zero())
            return {1, replyTime(sent + 1)};
        return {left, Clock::duration::zero()};
    }
    const auto latencyPassed =
        replyTime(sent + 1) + std::chrono::milliseconds(m_options.adapterLatencyMillis);
    std::size_t bytes = 1;
    while (bytes < std::min(left, kAdapterPacketBytes) &&
           replyTime(sent + bytes + 1) <= latencyPassed)
        ++bytes;
    if (bytes == kAdapterPacketBytes)
        return {bytes, replyTime(sent + bytes)};
    return {bytes, latencyPassed};
}

// How long the given number of bytes take on a line at the paced rate, at 10
// bits a byte, rounded up; zero when unpaced.
SimulatedDevice::Clock::duration SimulatedDevice::lineTime(std::size_t bytes) const
{
    const std::uint64_t baud = m_options.paceBaud;
    if (baud == 0)
        return {};
    return std::chrono::nanoseconds((bytes * kBitsPerByte * kNanosPerSecond + baud - 1) / baud);
}

// When the given number of reply bytes are out, counted from the reply's
// start: the longer of the line time and the dribble gaps.
SimulatedDevice::Clock::duration SimulatedDevice::replyTime(std::size_t bytes) const
{
    const auto dribbled = std::chrono::microseconds(bytes * m_options.dribbleMicros);
    return std::max<Clock::duration>(lineTime(bytes), dribbled);
}

// Writes and logs the bytes that got out, as one write() put them on the line.
bool SimulatedDevice::writeLogged(std::span<const std::uint8_t> bytes, std::size_t& written)
{
    const auto before = written;
    const bool wroteAll = write(bytes, written);
    if (written > before)
        m_log.wrote(bytes.first(written - before));
    return wroteAll;
}

// Writes all bytes, counting them into written; false when stopped or on a
// failure (then in m_error).
bool SimulatedDevice::write(std::span<const std::uint8_t> bytes, std::size_t& written)
{
    while (!bytes.empty()) {
        const auto n =
            retryOnInterrupt([&] { return ::write(m_master, bytes.data(), bytes.size()); });
        if (n >= 0) {
            bytes = bytes.subspan(static_cast<std::size_t>(n));
            written += static_cast<std::size_t>(n);
            continue;
        }
        if (errno != EAGAIN) {
            m_error = lastError();
            return false;
        }
        if (waitFor(POLLOUT, std::nullopt) == Wait::Ended)
            return false;
    }
    return true;
}

bool SimulatedDevice::waitUntil(Clock::time_point due)
{
    Wait outcome = Wait::Ready;
    while (outcome != Wait::TimedOut) {
        outcome = waitFor(0, due);
        if (outcome == Wait::Ended)
            return false;
    }
    return true;
}

// Waits for the events on the master (none: only for the deadline) or for
// stop(), whichever comes first. A failing wait ends serving too.
//
// The deadline is an absolute one on the monotonic clock (steady_clock's),
// kept by a timerfd: a poll's own time-out would be relative, recomputed
// from a reading taken late, and the kernel lets it fire up to a thousandth
// of its length late whatever the thread's timer slack (50 us of a 50 ms
// wait for a recorded frame's last piece).
SimulatedDevice::Wait SimulatedDevice::waitFor(short events,
                                               std::optional<Clock::time_point> deadline)
{
    if (deadline) {
        const itimerspec due{.it_interval = {},
                             .it_value = posix::timespecOf(deadline->time_since_epoch())};
        if (::timerfd_settime(m_dueTimer.get(), TFD_TIMER_ABSTIME, &due, nullptr) != 0) {
            m_error = lastError();
            return Wait::Ended;
        }
    }
    std::array<pollfd, 3> fds{{{events != 0 ? m_master : -1, events, 0},
                               {m_wake.get(), POLLIN, 0},
                               {deadline ? m_dueTimer.get() : -1, POLLIN, 0}}};
    const int ready =
        retryOnInterrupt([&] { return ::ppoll(fds.data(), fds.size(), nullptr, nullptr); });
    if (ready < 0)
        m_error = lastError();
    if (ready < 0 || fds[1].revents != 0)
        return Wait::Ended;
    if (fds[2].revents != 0) {
        std::uint64_t expired = 0;
        static_cast<void>(::read(m_dueTimer.get(), &expired, sizeof expired));
        if (Clock::now() >= *deadline)
            return Wait::TimedOut;
    }
    return Wait::Ready;
}

// A hang-up throws away what the host has not read yet, so the last reply
// would reach it or not by chance. Waits, boundedly, until the host's side
// has held nothing for a moment (the kernel hands written bytes over to it
// a little later) or serving is stopped.
void SimulatedDevice::letTheHostReadWhatWasSent()
{
    constexpr auto kLongest = std::chrono::milliseconds(500);
    constexpr auto kSettled = std::chrono::milliseconds(2);
    constexpr auto kStep = std::chrono::milliseconds(1);
    const auto deadline = Clock::now() + kLongest;
    std::optional<Clock::time_point> emptySince;
    while (Clock::now() < deadline) {
        int waiting = 0;
        if (::ioctl(m_heldSlave.get(), FIONREAD, &waiting) != 0)
            return;
        if (waiting > 0)
            emptySince.reset();
        else if (!emptySince)
            emptySince = Clock::now();
        else if (Clock::now() - *emptySince >= kSettled)
            return;
        if (!waitUntil(Clock::now() + kStep))
            return;
    }
}

void SimulatedDevice::hangUp()
{
    if (m_ownMaster) {
        letTheHostReadWhatWasSent();
        m_ownMaster.reset();
        m_heldSlave.reset();
        m_master = -1;
    }
    m_log.hungUp();
}

} // namespace pexa::sim
