// SPDX-License-Identifier: MIT
#pragma once

#include "posix/RawPty.h"
#include "support/Bytes.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include <termios.h>

namespace pexa::test {

// posix::openRawPty(), for a test that cannot go on without the pty: its
// failure is thrown, naming the step.
posix::RawPty openedRawPty();

// A pseudo-terminal standing in for a serial device. The test holds the
// master side; the code under test opens slavePath(). The pair keeps a slave
// descriptor of its own open so the master sees no hang-up while the code
// under test has the slave closed. The slave starts raw with echo off, as a
// correctly set-up device line would be found.
class PtyPair
{
public:
    PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    int master() const { return m_pty.master.get(); }
    const std::string& slavePath() const { return m_pty.slavePath; }

    // The slave's line settings as the master reports them.
    termios settings() const;
    void setSettings(const termios& settings) const;

    // Writes all bytes to the master (what the device sends).
    void send(const Bytes& bytes) const;
    // Reads what the host sent until count bytes came or the wait passed.
    Bytes receive(std::size_t count,
                  std::chrono::milliseconds wait = std::chrono::milliseconds(500)) const;
    // Everything the host has sent so far, without waiting.
    Bytes drain() const;
    // Waits until count bytes the device sent wait on the line for the host
    // to read, or the wait passed; gives whether they do.
    bool waitUntilQueuedForHost(std::size_t count,
                                std::chrono::milliseconds wait = std::chrono::seconds(5)) const;

    // Flow control from the device, for a line with IXON on: XOFF (0x13)
    // stops the host's output and XON (0x11) lets it go on. Each returns
    // once the line has taken the character into effect; throws
    // std::runtime_error when it has not in 5 s.
    void stopHostOutput() const;
    void startHostOutput() const;

    // Closes the master and our slave descriptor: the device hangs up.
    void hangUp();

private:
    posix::RawPty m_pty;
};

} // namespace pexa::test
