// SPDX-License-Identifier: MIT
#include "serial/ReadPacing.h"

#include "serial/LineSettings.h"

#include <algorithm>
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
} // namespace

ReadPacing::ReadPacing(int fd, const termios& line) : m_fd(fd), m_longest(kProbe)
{
    if (const unsigned baud = baudRate(::cfgetispeed(&line)))
        m_byteTime = std::chrono::duration_cast<Duration>(
            std::chrono::duration<double>(static_cast<double>(bitsPerCharacter(line)) / baud));
    else
        m_longest = Duration::zero();
}

ReadPacing::Duration ReadPacing::holdOff(std::size_t taken, std::size_t wanted, Duration left)
{
    if (m_quietSince) {
        if (taken <= m_takenWhenQuiet)
            return Clock::now() - *m_quietSince;
        // Bytes came after all (a busy machine or adapter can hold them
        // back): see afresh whether they stream.
        m_quietSince.reset();
        m_longest = kProbe;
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
    // The bytes slowed or stopped: no more holding off until more come. They
    // came at the line's speed up to the last one (a byte time is allowed for
    // the one under way), so the line has been quiet since then.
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
