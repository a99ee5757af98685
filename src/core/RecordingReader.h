// SPDX-License-Identifier: MIT
#pragma once

#include "core/HeldPoll.h"
#include "core/LinkEvent.h"
#include "core/PollFileReader.h"
#include "wirelog/WireLogStream.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <variant>
#include <vector>

namespace pexa {

// A wire log read as polls, decoded by the same code as a live poll, and the
// traffic and link events between them, read through the streaming reader
// so that a log of any size costs the same memory.
//
// A poll is what a `poll` line begins and its `poll-end` ends: a poll cut
// short (no `poll-end`) is other traffic, as pexa-capture leaves it out. A log
// without such lines, as pexa-sim writes it, is cut where a frame request is
// followed by the poll table's requests in order, each a line of its own.
// The replies are taken as a poll's reads took them: a frame's first 256
// bytes, a register's first byte; more bytes before the next request put the
// poll out of step, fewer end the read as timed out, or hung up when the
// line hung up there.
//
// Every indexEvery polls the reader notes where the poll's first line
// starts, so that a reader of the file can later seek() to any poll and read
// on from the nearest such place.
class RecordingReader final : public PollFileReader
{
public:
    // wallAtStart is the wall clock's reading at the log's start, which the
    // log does not hold; each poll's wall start counts from it.
    RecordingReader(wirelog::WireLogStream log, std::chrono::system_clock::time_point wallAtStart,
                    std::size_t indexEvery = 1024);

    // The next piece, or nothing at the end of the log. Throws
    // WireLogReadError naming the line.
    std::optional<RecordedPiece> next() override;

    std::uint64_t pollsRead() const override { return m_polls; }
    const std::vector<IndexEntry>& index() const override { return m_index; }
    void seek(const IndexEntry& entry) override;
    std::uint64_t bytesRead() const override { return m_log.lastPosition().offset; }
    std::optional<std::size_t> cutOffLine() const override { return m_log.cutOffLine(); }
    std::chrono::steady_clock::time_point start() const override
    {
        return std::chrono::steady_clock::time_point(m_log.start());
    }
    const wirelog::WireLogStream& log() const { return m_log; }

private:
    // One request and what came back for it, up to the next request.
    struct Exchange
    {
        std::vector<std::uint8_t> sent;
        bool text = false;
        std::chrono::microseconds at{};
        std::chrono::microseconds end{}; // of its last line
        std::size_t line = 0;
        wirelog::WireLogStream::Position position;
        std::vector<std::uint8_t> received;
        bool hungUp = false;
    };

    std::optional<wirelog::RecordedEvent> take();
    bool fillExchanges(std::size_t count);
    std::optional<RecordedPiece> nextInSpan(const wirelog::RecordedEvent& started);
    std::optional<RecordedPiece> pieceOf(const wirelog::RecordedEvent& recorded);
    Exchange exchangeFrom(wirelog::RecordedEvent recorded);
    bool startsPoll() const;
    // The poll the first count of exchanges make.
    RecordedPiece poll(const std::deque<Exchange>& exchanges, std::size_t count,
                       std::chrono::microseconds started, std::chrono::microseconds ended,
                       std::size_t line, const wirelog::WireLogStream::Position& position);
    RecordedPiece traffic(const Exchange& exchange) const;
    std::chrono::steady_clock::time_point steadyAt(std::chrono::microseconds t) const;

    wirelog::WireLogStream m_log;
    std::chrono::system_clock::time_point m_wallAtStart;
    std::size_t m_indexEvery;
    // Read ahead: one event, and the exchanges a log without poll lines
    // needs to tell a poll from other traffic.
    std::optional<wirelog::RecordedEvent> m_ahead;
    // Where the line of the event take() gave last starts.
    std::optional<wirelog::WireLogStream::Position> m_takenPosition;
    std::deque<Exchange> m_exchanges;
    std::deque<RecordedPiece> m_ready;
    std::uint64_t m_polls = 0;
    std::vector<IndexEntry> m_index;
};

} // namespace pexa
