// SPDX-License-Identifier: MIT
#pragma once

#include "pexa-sim/DeviceModel.h"
#include "pexa-sim/SimOptions.h"
#include "pexa-sim/WireLog.h"
#include "posix/RawPty.h"
#include "posix/SystemResult.h"
#include "posix/UniqueFd.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <thread>

namespace pexa::sim {

// The device model served on a pseudo-terminal from a thread of its own. A
// host opens slavePath() as it would a serial adapter and talks to it.
//
// Both constructors throw std::system_error when the pty or the log file
// cannot be set up. Serving ends with stop(), with a hang-up (see
// SimOptions::hangupAfter) or with a failure of the line (see error()).
class SimulatedDevice
{
public:
    // Opens a pty and keeps a slave descriptor of its own on it, so that the
    // master never reads as hung up while no host has the slave open. The
    // slave starts raw with echo off (VMIN 1, VTIME 0) at 9600 baud, so a
    // host's own line settings show. A hang-up closes both ends.
    explicit SimulatedDevice(const SimOptions& options = {});
    // Serves the master of a pty the caller owns and keeps open until this
    // object is gone. The descriptor is non-blocking while served and gets its
    // flags back afterwards. A hang-up only ends serving: the descriptor is
    // the caller's to close.
    explicit SimulatedDevice(int master, const SimOptions& options = {});
    ~SimulatedDevice(); // stops
    SimulatedDevice(const SimulatedDevice&) = delete;
    SimulatedDevice& operator=(const SimulatedDevice&) = delete;

    const std::string& slavePath() const { return m_slavePath; }
    const WireLog& log() const { return m_log; }

    // Ends serving promptly, also mid-reply, and waits for the thread.
    void stop();
    // Whether serving has ended, for whatever reason.
    bool finished() const { return m_finished.load(std::memory_order_acquire); }
    // Fails with the failure that ended serving; succeeds while serving and
    // after a stop or a hang-up.
    posix::SystemResult status() const;

private:
    using Clock = std::chrono::steady_clock;
    enum class Wait
    {
        Ready,
        TimedOut,
        Ended
    };
    // Reply bytes that reach the host in one write.
    struct Handover
    {
        std::size_t bytes;
        Clock::duration due;
    };
    SimulatedDevice(posix::RawPty pty, int borrowedMaster, const SimOptions& options);

    void serve();
    bool serveBytes();
    bool take(std::uint8_t byte);
    bool takeRecorded(std::uint8_t byte, Clock::time_point takenAt);
    bool send(std::uint8_t request, std::span<const std::uint8_t> reply, Clock::time_point takenAt);
    bool writeLogged(std::span<const std::uint8_t> bytes, std::size_t& written);
    Handover nextHandover(std::size_t sent, std::size_t size) const;
    bool write(std::span<const std::uint8_t> bytes, std::size_t& written);
    bool waitUntil(Clock::time_point due);
    Wait waitFor(short events, std::optional<Clock::time_point> deadline);
    Clock::duration lineTime(std::size_t bytes) const;
    Clock::duration replyTime(std::size_t bytes) const;
    void letTheHostReadWhatWasSent();
    void hangUp();

    const SimOptions m_options;
    DeviceModel m_model;
    WireLog m_log;
    posix::UniqueFd m_ownMaster;
    posix::UniqueFd m_heldSlave;
    int m_master = -1;
    std::string m_slavePath;
    posix::UniqueFd m_wake;
    posix::UniqueFd m_dueTimer; // for waitFor()'s deadlines
    std::size_t m_requests = 0;
    std::error_code m_error;
    std::atomic<bool> m_finished{false};
    std::thread m_thread;
};

} // namespace pexa::sim
