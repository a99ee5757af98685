// SPDX-License-Identifier: MIT
#include "support/PtyPair.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <system_error>
#include <unistd.h>

namespace pexa::test {

namespace {
[[noreturn]] void fail(const char* what)
{
    throw std::system_error(errno, std::system_category(), what);
}
} // namespace

PtyPair::PtyPair()
{
    char name[256] = {};
    if (::openpty(&m_master, &m_ownSlave, name, nullptr, nullptr) != 0)
        fail("openpty");
    m_slavePath = name;
    termios raw{};
    ::tcgetattr(m_ownSlave, &raw);
    ::cfmakeraw(&raw);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    ::cfsetspeed(&raw, B9600);
    ::tcsetattr(m_ownSlave, TCSANOW, &raw);
}

PtyPair::~PtyPair()
{
    hangUp();
}

termios PtyPair::settings() const
{
    termios t{};
    if (::tcgetattr(m_master, &t) != 0)
        fail("tcgetattr on pty master");
    return t;
}

void PtyPair::setSettings(const termios& settings)
{
    if (::tcsetattr(m_ownSlave, TCSANOW, &settings) != 0)
        fail("tcsetattr on pty slave");
}

void PtyPair::send(const std::vector<std::uint8_t>& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(m_master, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail("write to pty master");
        }
        done += static_cast<std::size_t>(n);
    }
}

std::vector<std::uint8_t> PtyPair::receive(std::size_t count, std::chrono::milliseconds wait)
{
    std::vector<std::uint8_t> got;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (got.size() < count) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd p{m_master, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0 || !(p.revents & POLLIN))
            break;
        std::uint8_t buf[512];
        const ssize_t n = ::read(m_master, buf, std::min(sizeof buf, count - got.size()));
        if (n <= 0)
            break;
        got.insert(got.end(), buf, buf + n);
    }
    return got;
}

std::vector<std::uint8_t> PtyPair::drain()
{
    std::vector<std::uint8_t> got;
    for (;;) {
        pollfd p{m_master, POLLIN, 0};
        if (::poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN))
            return got;
        std::uint8_t buf[512];
        const ssize_t n = ::read(m_master, buf, sizeof buf);
        if (n <= 0)
            return got;
        got.insert(got.end(), buf, buf + n);
    }
}

void PtyPair::hangUp()
{
    if (m_master >= 0)
        ::close(m_master);
    if (m_ownSlave >= 0)
        ::close(m_ownSlave);
    m_master = m_ownSlave = -1;
}

bool sameSettings(const termios& a, const termios& b)
{
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
           ::cfgetispeed(&a) == ::cfgetispeed(&b) && ::cfgetospeed(&a) == ::cfgetospeed(&b);
}

} // namespace pexa::test
