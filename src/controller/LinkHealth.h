// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <cstddef>

namespace pexa {

// How the polls on the held device fare since it was opened, so that a
// device that stops answering shows at a glance. Fed by the poll; main
// thread only.
class LinkHealth
{
public:
    using Milliseconds = std::chrono::duration<double, std::milli>;

    void reset() { *this = LinkHealth(); }

    void pollStarted();
    // A frame request that gave this many bytes (0 when nothing came).
    void frameRead(std::size_t bytes);
    void registerRead(bool answered);
    void pollFinished();

    int polls() const { return m_polls; }
    int wholeFrames() const { return m_wholeFrames; }
    int shortFrames() const { return m_shortFrames; }     // fewer than 256 bytes, or none
    int timedOutReads() const { return m_timedOutReads; } // register reads that gave nothing
    Milliseconds lastPollDuration() const { return m_lastPoll; }

private:
    int m_polls = 0;
    int m_wholeFrames = 0;
    int m_shortFrames = 0;
    int m_timedOutReads = 0;
    Milliseconds m_lastPoll{0};
    std::chrono::steady_clock::time_point m_pollStart;
};

} // namespace pexa
