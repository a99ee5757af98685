// SPDX-License-Identifier: MIT
#pragma once

#include "wirelog/WireLogEvent.h"
#include "wirelog/WireLogFile.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace pexa::sim {

// One thing that happened on the simulated line, as the tests read it back
// from memory. The file holds the same in the wire log's format
// (docs/wire-log.md), with each reply's bytes as they were written.
struct WireEvent
{
    enum class Kind
    {
        Received,
        Sent,
        HungUp
    };

    Kind kind = Kind::Received;
    std::chrono::microseconds time{}; // on the monotonic clock
    std::uint8_t byte = 0;            // received, or the request a reply answers
    std::vector<std::uint8_t> reply;  // Sent only

    bool operator==(const WireEvent&) const = default;
};

// The record of a simulated line, kept in memory and optionally written to a
// file, one whole line per write() so that a reader of the file never waits
// for buffered lines. Thread-safe.
class WireLog
{
public:
    // Starts the file (if any) afresh; throws WireLogFile::create()'s
    // failure when it cannot be opened.
    WireLog(const std::filesystem::path& file, bool recordInMemory);

    // A byte taken up from the host.
    void received(std::uint8_t byte);
    // Reply bytes as one write() put them on the line (the file's record).
    void wrote(std::span<const std::uint8_t> bytes);
    // The reply to request once all of it that got out has gone (memory's
    // record).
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
    void writeLine(wirelog::WireLogEvent::Kind kind, std::span<const std::uint8_t> bytes);

    const std::chrono::steady_clock::time_point m_start;
    std::optional<wirelog::WireLogFile> m_file;
    std::string m_line; // kept to spare an allocation per line
    const bool m_recordInMemory;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_recorded;
    std::vector<WireEvent> m_events;
};

} // namespace pexa::sim
