// SPDX-License-Identifier: MIT
#include "serial/ReadPacing.h"

#include "serial/LineSettings.h"

#include <algorithm>
#include <sys/ioctl.h>
#include <thread>

namespace pexa {

namespace {
using namespace std::chrono_literals;

// The shortest first hold-off of a read, which shows whether bytes stream at
// the line's speed.
constexpr ReadPacing::Duration kProbe = 1ms;
// Shorter hold-offs save nothing over a wait.
constexpr ReadPacing::Duration kShortest = 500us;
// How far the bytes that came in a hold-off may fall short of the line's
// speed, beyond what they have been seen held back, for the line still to
// count as streaming.
constexpr ReadPacing::Duration kSlack = 500us;
} // namespace

ReadPacing::ReadPacing(int fd, const termios& line) : m_fd(fd)
{
    if (const unsigned baud = baudRate(::cfgetispeed(&line)))
        m_byteTime = std::chrono::duration_cast<Duration>(
            std::chrono::duration<double>(static_cast<double>(bitsPerCharacter(line)) / baud));
    else
        m_stream = Stream::Stopped;
}

ReadPacing::Duration ReadPacing::holdOff(std::size_t taken, std::size_t wanted, Duration left)
{
    notePacket(taken);
    if (m_quietSince) {
        if (taken <= m_takenWhenQuiet)
            return Clock::now() - *m_quietSince;
        // Bytes came after all (a busy machine or adapter can hold them
        // back): see afresh whether they stream.
        m_quietSince.reset();
        m_stream = Stream::Unknown;
    }
    const std::size_t missing = wanted - taken;
    if (missing == 0 || m_stream == Stream::Stopped || queuedBytes() > 0)
        return Duration::zero();
    // Until the last missing byte but one can have come: the wait after this
    // wakes for the last. Missing bytes that fit in one packet come together:
    // the wait wakes once for them, no more often than a hold-off would.
    const auto wire = m_byteTime * static_cast<long>(missing - 1);
    const auto longest = m_stream == Stream::AtLineSpeed ? Duration::max() : probe();
    const auto hold = std::min({wire, longest, left});
    if (wire <= m_heldBack || (hold < kShortest && hold < longest))
        return waitForInput(taken);
    const auto start = Clock::now();
    std::this_thread::sleep_for(hold);

    const std::size_t cameIn = queuedBytes();
    const auto cameInTime = m_byteTime * static_cast<long>(cameIn);
    if (cameIn > 0 && cameInTime >= hold - kSlack - m_heldBack) {
        m_stream = Stream::AtLineSpeed;
        return Duration::zero();
    }
    // The bytes slowed or stopped: no more holding off until more come. They
    // came at the line's speed up to the last one, late by no more than bytes
    // have been held back (a byte time is allowed for the one under way), so
    // the line has been quiet since then.
    m_stream = Stream::Stopped;
    m_quietSince = cameIn == 0
                       ? start + m_byteTime
                       : std::min(start + cameInTime + m_byteTime + m_heldBack, Clock::now());
    m_takenWhenQuiet = taken + cameIn;
    m_takenBeforeWait = m_takenWhenQuiet;
    return Clock::now() - *m_quietSince;
}

// Bytes taken together after a wait came together: the first of them had
// waited about as long as the others took on the wire.
void ReadPacing::notePacket(std::size_t taken)
{
    if (!m_takenBeforeWait || taken <= *m_takenBeforeWait)
        return;
    const std::size_t together = taken - *m_takenBeforeWait;
    m_heldBack = std::max(m_heldBack, m_byteTime * static_cast<long>(together - 1));
    m_takenBeforeWait.reset();
}

// Long enough to see the next packet as big as the biggest yet, were the
// bytes streaming at the line's speed.
ReadPacing::Duration ReadPacing::probe() const
{
    return std::max(kProbe, m_heldBack + m_byteTime + kSlack);
}

ReadPacing::Duration ReadPacing::waitForInput(std::size_t taken)
{
    m_takenBeforeWait = taken;
    return Duration::zero();
}

std::size_t ReadPacing::queuedBytes() const
{
    int queued = 0;
    if (::ioctl(m_fd, FIONREAD, &queued) != 0)
        return 0;
    return static_cast<std::size_t>(std::max(queued, 0));
}

} // namespace pexa
