// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>

#include <termios.h>

namespace pexa {

// Lets a read sleep through the bytes still on the wire instead of waking for
// every few that arrive: at the line's speed, the bytes missing need a known
// time to come. One object serves one read.
//
// What the read gives, and when it ends, stays as without it, to within a
// byte time or so (for bytes that come in packets, as a USB adapter hands
// them over, within the span of a packet): a hold-off ends no later than the
// last missing byte can arrive at the line's speed, so a read that gets all
// its bytes ends as it would have. When bytes stop coming during a hold-off,
// it tells the read how long the line has already been quiet, so a wait of T
// without input still ends T after the last byte. It first probes for about
// the time of the bytes that came together before (a millisecond at least)
// and holds off for longer only once the bytes came at about the line's
// speed; once they have not, it holds off no more until bytes come again.
class ReadPacing
{
public:
    using Duration = std::chrono::steady_clock::duration;

    // For reads from fd, a terminal with the given line settings (speed and
    // character frame). Holds off nothing when the speed is unknown.
    ReadPacing(int fd, const termios& line);

    // Called after each take that left the read short, with the bytes taken
    // so far of those wanted and the time left until the read's time-out.
    // Sleeps while missing bytes are on the wire, when it can do so safely,
    // and gives the time the line has been quiet since its last byte, which
    // the next wait counts as already waited.
    Duration holdOff(std::size_t taken, std::size_t wanted, Duration left);

private:
    using Clock = std::chrono::steady_clock;
    enum class Stream
    {
        Unknown,     // probe first
        AtLineSpeed, // hold off until the missing bytes can have come
        Stopped      // hold off no more until bytes come again
    };

    std::size_t queuedBytes() const;
    void notePacket(std::size_t taken);
    Duration probe() const;
    Duration waitForInput(std::size_t taken);

    int m_fd;
    Duration m_byteTime{};
    Stream m_stream = Stream::Unknown;
    // How long bytes have been seen held back before they came: the first
    // of those that came together after a wait had waited for the others.
    Duration m_heldBack{};
    // The count taken when the read last waited with nothing queued: the
    // next take's bytes came together.
    std::optional<std::size_t> m_takenBeforeWait = 0;
    // Once bytes stopped during a hold-off: about when the last came, and
    // the count taken once the bytes queued by then are taken. Later bytes
    // mean the line was not quiet after all.
    std::optional<Clock::time_point> m_quietSince;
    std::size_t m_takenWhenQuiet = 0;
};

} // namespace pexa
