// SPDX-License-Identifier: MIT
#pragma once

#include "core/HeldPoll.h"
#include "core/LinkEvent.h"
#include "wirelog/WireLogStream.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <variant>
#include <vector>

namespace pexa {

// Bytes of a recording that were no poll: Get's reads, Send's text, a frame
// or register request outside a whole poll, or bytes the device sent
// unasked.
struct OtherTraffic
{
    std::chrono::steady_clock::time_point at;
    std::vector<std::uint8_t> sent; // empty for bytes that came unasked
    bool text = false;              // sent by Send
    std::vector<std::uint8_t> received;
};

// One piece of a recording, in the log's order, with the log's line where it
// starts.
struct RecordedPiece
{
    std::variant<HeldPoll, OtherTraffic, LinkEvent> what;
    std::size_t line = 0;
};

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
class RecordingReader
{
public:
    struct IndexEntry
    {
        std::uint64_t poll = 0; // counted from 0 in the file
        wirelog::WireLogStream::Position at;
    };

    // wallAtStart is the wall clock's reading at the log's start, which the
    // log does not hold; each poll's wall start counts from it.
    RecordingReader(wirelog::WireLogStream log, std::chrono::system_clock::time_point wallAtStart,
                    std::size_t indexEvery = 1024);

    // The next piece, or nothing at the end of the log. Throws
    // WireLogReadError naming the line.
    std::optional<RecordedPiece> next();

    // Polls read so far, and where every indexEvery-th of them starts.
    std::uint64_t pollsRead() const { return m_polls; }
    const std::vector<IndexEntry>& index() const { return m_index; }
    // Reads on from an entry of index(): the next poll is its poll.
    void seek(const IndexEntry& entry);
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
