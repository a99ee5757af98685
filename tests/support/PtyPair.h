// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include <termios.h>

namespace pexa::test {

// A pseudo-terminal standing in for a serial device. The test holds the
// master side; the code under test opens slavePath(). The pair keeps a slave
// descriptor of its own open so the master sees no hang-up while the code
// under test has the slave closed. The slave starts raw with echo off, as a
// correctly set-up device line would be found.
class PtyPair
{
public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    int master() const { return m_master; }
    const std::string& slavePath() const { return m_slavePath; }

    // The slave's line settings as the master reports them.
    termios settings() const;
    void setSettings(const termios& settings);

    // Writes all bytes to the master (what the device sends).
    void send(const std::vector<std::uint8_t>& bytes);
    // Reads what the host sent until count bytes came or the wait passed.
    std::vector<std::uint8_t>
    receive(std::size_t count, std::chrono::milliseconds wait = std::chrono::milliseconds(500));
    // Everything the host has sent so far, without waiting.
    std::vector<std::uint8_t> drain();

    // Closes the master and our slave descriptor: the device hangs up.
    void hangUp();

private:
    int m_master = -1;
    int m_ownSlave = -1;
    std::string m_slavePath;
};

bool sameSettings(const termios& a, const termios& b);

} // namespace pexa::test
