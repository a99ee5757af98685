// SPDX-License-Identifier: MIT
#pragma once

#include "posix/UniqueFd.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pexa::sim {

// One thing that happened on the simulated line.
//
// As a log line (lower-case hex, fields separated by one space):
//   <time> rx <byte>             a byte received from the host, whatever it is
//   <time> tx <request> <bytes>  the reply to the received byte <request>:
//                                every byte written, extra and garbled ones
//                                included; after a hang-up or a stop
//                                mid-reply, only those that got out. There is
//                                no tx line when nothing was written.
//   <time> hup                   the device has hung up
// <time> is seconds on the monotonic clock (CLOCK_MONOTONIC, which is
// std::chrono::steady_clock on Linux) with six decimals, so that other
// processes on the machine can set it against their own readings. An rx line
// is taken when the device takes the byte up (bytes that came together are
// taken one after the other's reply), a tx line once its last byte has been
// written. For example:
//   8132.004511 rx 41
//   8132.004630 tx 41 0001020304...   (512 hex digits for a full frame)
//   8132.004702 rx 02
//   8132.004710 tx 02 94
//   8132.004733 rx 61                 (text: no reply)
// The rx lines in order are the exact request sequence; the last "tx 41"
// line holds the last frame (with any extra bytes after it), the last
// "tx 0e" line the last value of register 14.
struct WireEvent
{
    enum class Kind
    {
        Received,
        Sent,
        HungUp
    };

    Kind kind = Kind::Received;
    std::chrono::microseconds time{};
    std::uint8_t byte = 0;           // received, or the request a reply answers
    std::vector<std::uint8_t> reply; // Sent only

    bool operator==(const WireEvent&) const = default;
};

std::string formatWireLine(const WireEvent& event); // without the newline
std::optional<WireEvent> parseWireLine(std::string_view line);

// The record of a simulated line, kept in memory and optionally written to a
// file, one whole line per write() so that a reader of the file never waits
// for buffered lines. Thread-safe.
class WireLog
{
public:
    // Starts the file (if any) afresh; throws std::system_error when it
    // cannot be opened.
    WireLog(const std::filesystem::path& file, bool recordInMemory);

    void received(std::uint8_t byte);
    void sent(std::uint8_t request, std::span<const std::uint8_t> reply);
    void hungUp();

    // Empty when the log is not kept in memory.
    std::vector<WireEvent> events() const;
    // Waits until the events recorded in memory pass the check or the wait
    // has passed; returns whether they do.
    using Check = std::function<bool(const std::vector<WireEvent>&)>;
    bool waitFor(const Check& check, std::chrono::milliseconds wait) const;

private:
    void record(WireEvent event);

    posix::UniqueFd m_file;
    const bool m_recordInMemory;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_recorded;
    std::vector<WireEvent> m_events;
};

} // namespace pexa::sim
