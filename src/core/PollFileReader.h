// SPDX-License-Identifier: MIT
#pragma once

#include "core/HeldPoll.h"
#include "core/LinkEvent.h"
#include "wirelog/WireLogStream.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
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

// One piece of a recording, in the file's order, with the file's line where
// it starts.
struct RecordedPiece
{
    std::variant<HeldPoll, OtherTraffic, LinkEvent> what;
    std::size_t line = 0;
};

// A recording's file read as polls, whatever its format, one piece at a
// time so that a file of any size costs the same memory. Every few polls
// it notes where the poll's line starts, so that a reader of the file can
// later go straight to it.
class PollFileReader
{
public:
    struct IndexEntry
    {
        std::uint64_t poll = 0; // counted from 0 in the file
        wirelog::WireLogStream::Position at;
    };

    virtual ~PollFileReader() = default;

    // The next piece, or nothing at the end of the file. Throws
    // wirelog::WireLogReadError naming the line.
    virtual std::optional<RecordedPiece> next() = 0;
    // Polls read so far, and where every indexEvery-th of them starts.
    virtual std::uint64_t pollsRead() const = 0;
    virtual const std::vector<IndexEntry>& index() const = 0;
    // Reads on from an entry of index(): the next poll is its poll.
    virtual void seek(const IndexEntry& entry) = 0;
    // Where the line of the last piece given starts.
    virtual std::uint64_t bytesRead() const = 0;
    // Once the end is reached: the last line, when its writer stopped in
    // the middle of it.
    virtual std::optional<std::size_t> cutOffLine() const = 0;
    // The recording's start on the steady clock its polls are stamped on.
    virtual std::chrono::steady_clock::time_point start() const = 0;

protected:
    PollFileReader() = default;
    PollFileReader(const PollFileReader&) = default;
    PollFileReader(PollFileReader&&) = default;
    PollFileReader& operator=(const PollFileReader&) = default;
    PollFileReader& operator=(PollFileReader&&) = default;
};

// A wire log, or pexa-capture's JSON Lines (the history's export writes the
// same), told apart by the first line, read as far as the file was when
// opened. wallAtStart is the wall clock's reading at a wire log's start,
// which the log does not hold. Throws wirelog::WireLogReadError.
std::unique_ptr<PollFileReader> openPollFile(const std::filesystem::path& file,
                                             std::chrono::system_clock::time_point wallAtStart,
                                             std::size_t indexEvery);

} // namespace pexa
