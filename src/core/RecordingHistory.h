// SPDX-License-Identifier: MIT
#pragma once

#include "core/FramePyramid.h"
#include "core/HistorySource.h"
#include "core/LinkEvent.h"
#include "core/MinMaxPyramid.h"
#include "core/PollFileReader.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace pexa {

// A recording opened as a history, a wire log or pexa-capture's JSON Lines
// (see openPollFile): a worker thread reads the file through
// once, noting where every kPageSize-th poll starts, each poll's start and
// the pyramids the timeline draws from, while the polls it has read are
// already served; a poll itself is read again from the file when asked for,
// through a cache of a few thousand pages. Whatever the log's size it costs
// a few bytes a poll, and its first screen needs only its first polls.
//
// The log is read as far as it was when opened: a log still being written
// is opened again to read on. A fault met by the worker ends the reading
// there, keeping the polls before it. Its HistorySource calls are for one
// thread (the window's); the worker only adds under the same lock.
class RecordingHistory final : public HistorySource
{
public:
    static constexpr std::size_t kPageSize = 16;      // polls
    static constexpr std::size_t kCachedPages = 4096; // about 22 MB of polls

    enum class State
    {
        Indexing,
        Done,
        Cancelled,
        Failed
    };
    struct Progress
    {
        State state = State::Indexing;
        std::uint64_t bytesRead = 0;
        std::uint64_t bytes = 0; // of the file, as opened
        std::uint64_t polls = 0;
        std::string fault; // FILE:LINE: reason, when Failed
        // The line a writer stopped in the middle of, once Done.
        std::optional<std::size_t> cutOffLine;
    };

    // Opens file and starts reading it; wallAtStart is the wall clock's
    // reading at a wire log's start, which the log does not hold. Throws
    // wirelog::WireLogReadError when the file is no recording (a directory,
    // a FIFO, a bad first line), reading only its first line.
    RecordingHistory(const std::filesystem::path& file,
                     std::chrono::system_clock::time_point wallAtStart);
    // Stops the worker.
    ~RecordingHistory() override;
    RecordingHistory(const RecordingHistory&) = delete;
    RecordingHistory& operator=(const RecordingHistory&) = delete;

    const std::filesystem::path& file() const { return m_file; }
    Progress progress() const;
    // Stops the reading where it is: the polls read stay.
    void cancel();
    // Blocks until the worker ends: for tools and tests.
    void waitUntilRead() const;

    std::uint64_t firstPoll() const override { return 0; }
    std::uint64_t endPoll() const override;
    // The reference stays good until a few thousand other polls are read.
    const HeldPoll& poll(std::uint64_t number) const override;
    std::uint64_t firstPollFrom(std::chrono::steady_clock::time_point at) const override;
    std::optional<ValueRange> range(protocol::DeviceValue value, std::uint64_t first,
                                    std::uint64_t end) const override;
    std::optional<ValueStats> stats(protocol::DeviceValue value, std::uint64_t first,
                                    std::uint64_t end) const override;
    bool holdsWholeFrame(std::uint64_t first, std::uint64_t end) const override;
    std::optional<SliceStats> sliceStats(frame::Slice slice, std::uint64_t first,
                                         std::uint64_t end) const override;
    std::chrono::steady_clock::time_point holdsFrom() const override { return m_holdsFrom; }
    std::size_t eventCount() const override;
    const LinkEvent& event(std::size_t index) const override;

private:
    // The figures of as many polls as they have room for.
    struct Pyramids
    {
        explicit Pyramids(std::size_t polls);
        void add(std::uint64_t number, const HeldPoll& poll);
        std::size_t capacity;
        std::array<MinMaxPyramid, protocol::kDeviceValueCount> ranges;
        MinMaxPyramid wholeFrames;
        FramePyramid frames;
    };
    using Page = std::vector<HeldPoll>;

    void readThrough(std::size_t capacity);
    // Reads the log from the start into pyramids of room for capacity polls;
    // false when the log holds more polls than that.
    bool readInto(PollFileReader& reader, std::size_t capacity);
    void publish(std::uint64_t number, const HeldPoll& poll,
                 const PollFileReader::IndexEntry* entry);
    void finish(State state, std::string fault = {});
    const HeldPoll& pollHeld(std::uint64_t number) const;
    const Page& pageHeld(std::uint64_t page) const;
    std::pair<std::uint64_t, std::uint64_t> held(std::uint64_t first, std::uint64_t end) const;
    // read(from, to) over the polls of first to end read so far, under the
    // lock; nothing when it read none of them.
    template <typename Read> auto readHeld(std::uint64_t first, std::uint64_t end, Read read) const;

    std::filesystem::path m_file;
    std::uint64_t m_bytes = 0;
    std::chrono::steady_clock::time_point m_holdsFrom;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_finished;
    std::unique_ptr<Pyramids> m_pyramids;
    std::vector<std::int64_t> m_starts; // each poll's, in steady microseconds
    std::vector<PollFileReader::IndexEntry> m_pages;
    std::deque<LinkEvent> m_events;
    Progress m_progress;

    // The window's own reader of the file, and the pages it read last.
    std::unique_ptr<PollFileReader> m_reader;
    mutable std::optional<std::uint64_t> m_readerAtPage;
    mutable std::list<std::uint64_t> m_recent; // most recent first
    mutable std::unordered_map<std::uint64_t, std::pair<Page, std::list<std::uint64_t>::iterator>>
        m_cache;
    // For a poll the file no longer holds, as when it was cut shorter since.
    mutable HeldPoll m_missing;

    std::atomic<bool> m_cancel{false};
    std::unique_ptr<PollFileReader> m_workerReader;
    std::size_t m_frontierLine = 0; // of the last piece given out, worker only
    std::thread m_worker;
};

} // namespace pexa
