// SPDX-License-Identifier: MIT
#include "support/PtyPair.h"

#include <array>
#include <cerrno>
#include <poll.h>
#include <sys/ioctl.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace pexa::test {

namespace {
[[noreturn]] void fail(const char* what)
{
    throw std::system_error(errno, std::system_category(), what);
}
} // namespace

PtyPair::PtyPair() : m_pty(posix::openRawPty()) {}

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
        if (left.count() <= 0)
            break;
        pollfd p{master(), POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0 || (p.revents & POLLIN) == 0)
            break;
        std::array<std::uint8_t, 512> buf{};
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
    posix::stopSlaveOutput(m_pty);
}

void PtyPair::startHostOutput() const
{
    posix::startSlaveOutput(m_pty);
}

void PtyPair::hangUp()
{
    m_pty.master.reset();
    m_pty.slave.reset();
}

} // namespace pexa::test
