// SPDX-License-Identifier: MIT
#include "serial/ReadPacing.h"

#include <algorithm>
#include <array>
#include <sys/ioctl.h>
#include <thread>

namespace pexa {

namespace {
using namespace std::chrono_literals;

// The first hold-off of a read, which shows whether bytes stream at the
// line's speed.
constexpr ReadPacing::Duration kProbe = 1ms;
// Shorter hold-offs save nothing over a wait.
constexpr ReadPacing::Duration kShortest = 500us;
// How far the bytes that came in a hold-off may fall short of the line's
// speed for the line still to count as streaming.
constexpr ReadPacing::Duration kSlack = 500us;

struct Speed
{
    speed_t code;
    unsigned baud;
};
constexpr std::array kSpeeds = {
    Speed{B1200, 1200},     Speed{B2400, 2400},     Speed{B4800, 4800},   Speed{B9600, 9600},
    Speed{B19200, 19200},   Speed{B38400, 38400},   Speed{B57600, 57600}, Speed{B115200, 115200},
    Speed{B230400, 230400}, Speed{B460800, 460800},
};

// 0 for a speed not in the table.
unsigned baudOf(speed_t code)
{
    const auto* found = std::ranges::find(kSpeeds, code, &Speed::code);
    return found == kSpeeds.end() ? 0 : found->baud;
}

struct CharacterSize
{
    tcflag_t flag;
    unsigned dataBits;
};
constexpr std::array kCharacterSizes = {
    CharacterSize{CS5, 5},
    CharacterSize{CS6, 6},
    CharacterSize{CS7, 7},
    CharacterSize{CS8, 8},
};
constexpr unsigned kStartBits = 1;

// Start bit, data bits, parity bit and stop bits of one character.
unsigned bitsPerByte(const termios& line)
{
    const auto* size =
        std::ranges::find(kCharacterSizes, line.c_cflag & CSIZE, &CharacterSize::flag);
    const unsigned data =
        size == kCharacterSizes.end() ? kCharacterSizes.back().dataBits : size->dataBits;
    const unsigned parity = (line.c_cflag & PARENB) != 0 ? 1 : 0;
    const unsigned stop = (line.c_cflag & CSTOPB) != 0 ? 2 : 1;
    return kStartBits + data + parity + stop;
}
} // namespace

ReadPacing::ReadPacing(int fd, const termios& line) : m_fd(fd), m_longest(kProbe)
{
    if (const unsigned baud = baudOf(::cfgetispeed(&line)))
        m_byteTime = std::chrono::duration_cast<Duration>(
            std::chrono::duration<double>(static_cast<double>(bitsPerByte(line)) / baud));
    else
        m_longest = Duration::zero();
}

ReadPacing::Duration ReadPacing::holdOff(std::size_t taken, std::size_t wanted, Duration left)
{
    if (m_quietSince) {
        if (taken <= m_takenWhenQuiet)
            return Clock::now() - *m_quietSince;
        m_quietSince.reset();
        return Duration::zero();
    }
    const std::size_t missing = wanted - taken;
    if (missing == 0 || m_longest <= Duration::zero() || queuedBytes() > 0)
        return Duration::zero();
    // Until the last missing byte but one can have come: the wait after this
    // wakes for the last.
    const auto wire = m_byteTime * static_cast<long>(missing - 1);
    const auto hold = std::min({wire, m_longest, left});
    if (hold < kShortest && hold < m_longest)
        return Duration::zero();
    const auto start = Clock::now();
    std::this_thread::sleep_for(hold);

    const std::size_t cameIn = queuedBytes();
    const auto cameInTime = m_byteTime * static_cast<long>(cameIn);
    if (cameIn > 0 && cameInTime >= hold - kSlack) {
        m_longest = Duration::max(); // streaming at the line's speed
        return Duration::zero();
    }
    // The bytes slowed or stopped: no more holding off. They came at the
    // line's speed up to the last one (a byte time is allowed for the one
    // under way), so the line has been quiet since then.
    m_longest = Duration::zero();
    m_quietSince = start + cameInTime + m_byteTime;
    m_takenWhenQuiet = taken + cameIn;
    return holdOff(taken, wanted, left);
}

std::size_t ReadPacing::queuedBytes() const
{
    int queued = 0;
    if (::ioctl(m_fd, FIONREAD, &queued) != 0)
        return 0;
    return static_cast<std::size_t>(std::max(queued, 0));
}

} // namespace pexa
