// SPDX-License-Identifier: MIT
#include "support/PtyPair.h"

#include "posix/SystemCall.h"

#include <array>
#include <cerrno>
#include <poll.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace pexa::test {

namespace {
// Plays the device's end of a serial line: bytes written to the pty master reach the host as
// input, and what the host writes to the slave is read back from the master. Waits for the other
// side are bounded by steady-clock deadlines. Failures in sending, in line settings and in queue
// queries throw std::system_error, while the calls that gather host output return what they have.
// After a hang-up both descriptors are gone, so the other calls have to come before it.
constexpr unsigned char kXoff = 0x13;
constexpr unsigned char kXon = 0x11;

[[noreturn]] void fail(const char* what)
{
    // Call this straight after the failed call, while errno still holds its error.
    throw std::system_error(errno, std::system_category(), what);
}

// A slave whose output is stopped reports no room to write.
bool slaveCanWrite(const posix::RawPty& pty)
{
    pollfd p{pty.slave.get(), POLLOUT, 0};
    return ::poll(&p, 1, 0) == 1 && (p.revents & POLLOUT) != 0;
}

// A kernel worker takes the character into effect soon, but not at once.
void sendFlowControl(const posix::RawPty& pty, unsigned char character, bool slaveWritesAfter)
{
    if (posix::retryOnInterrupt([&] { return ::write(pty.master.get(), &character, 1); }) != 1)
        fail("write to pty master");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Room to write serves as the acknowledgement: after XOFF the loop runs until POLLOUT goes
    // away, after XON until it is back.
    while (slaveCanWrite(pty) != slaveWritesAfter) {
        if (std::chrono::steady_clock::now() >= deadline)
            throw std::runtime_error("the pty did not take the flow-control character");
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}
} // namespace

posix::RawPty openedRawPty()
{
    return posix::valueOrThrow(posix::openRawPty());
}

PtyPair::PtyPair() : m_pty(openedRawPty()) {}

termios PtyPair::settings() const
{
    termios t{};
    if (::tcgetattr(master(), &t) != 0)
        fail("tcgetattr on pty master");
    return t;
}

void PtyPair::setSettings(const termios& settings) const
{
    if (::tcsetattr(m_pty.slave.get(), TCSANOW, &settings) != 0)
        fail("tcsetattr on pty slave");
}

void PtyPair::send(const Bytes& bytes) const
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(master(), bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail("write to pty master");
        }
        // A write may take only part of the bytes, so the next one starts at the first byte not
        // yet taken.
        done += static_cast<std::size_t>(n);
    }
}

Bytes PtyPair::receive(std::size_t count, std::chrono::milliseconds wait) const
{
    Bytes got;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (got.size() < count) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // The remainder is cut to whole milliseconds, so less than 1 ms left ends the wait. A
        // negative value must not reach poll, which would then wait without limit.
        if (left.count() <= 0)
            break;
        pollfd p{master(), POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0 || (p.revents & POLLIN) == 0)
            break;
        std::array<std::uint8_t, 512> buf{};
        // Asks for no more than is still missing, so later bytes stay queued for the next call:
        // with count 600, a full first read of 512 is followed by one of at most 88.
        const ssize_t n = ::read(master(), buf.data(), std::min(buf.size(), count - got.size()));
        if (n <= 0)
            break;
        got.insert(got.end(), buf.begin(), buf.begin() + n);
    }
    return got;
}

Bytes PtyPair::drain() const
{
    Bytes got;
    for (;;) {
        pollfd p{master(), POLLIN, 0};
        if (::poll(&p, 1, 0) <= 0 || (p.revents & POLLIN) == 0)
            return got;
        std::array<std::uint8_t, 512> buf{};
        const ssize_t n = ::read(master(), buf.data(), buf.size());
        if (n <= 0)
            return got;
        got.insert(got.end(), buf.begin(), buf.begin() + n);
    }
}

bool PtyPair::waitUntilQueuedForHost(std::size_t count, std::chrono::milliseconds wait) const
{
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        int queued = 0;
        // Asks for the number of waiting bytes without taking them, so the host can still read
        // them all.
        if (::ioctl(m_pty.slave.get(), TIOCINQ, &queued) != 0)
            fail("TIOCINQ on pty slave");
        if (static_cast<std::size_t>(queued) >= count)
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void PtyPair::stopHostOutput() const
{
    sendFlowControl(m_pty, kXoff, false);
}

void PtyPair::startHostOutput() const
{
    sendFlowControl(m_pty, kXon, true);
}

void PtyPair::hangUp()
{
    m_pty.master.reset();
    m_pty.slave.reset();
}

} // namespace pexa::test
