// SPDX-License-Identifier: MIT
#include "core/RecordingHistory.h"

#include <algorithm>
#include <exception>
#include <variant>

namespace pexa {

using namespace std::chrono;

namespace {

// A simulator's poll takes about 850 bytes of log and a recorder's a little
// more: room for a log of such polls at the first try, and a second try
// sized by the polls read when the first falls short.
constexpr std::uint64_t kFewestBytesPerPoll = 700;
constexpr double kRoomToSpare = 1.25;

std::unique_ptr<PollFileReader> readerOf(const std::filesystem::path& file,
                                         system_clock::time_point wallAtStart)
{
    return openPollFile(file, wallAtStart, RecordingHistory::kPageSize);
}

template <std::size_t... Index>
std::array<MinMaxPyramid, sizeof...(Index)> pyramids(std::size_t ringCapacity,
                                                     std::index_sequence<Index...> /*values*/)
{
    return {((void)Index, MinMaxPyramid(ringCapacity))...};
}

std::optional<int> wholeFrameMark(const HeldPoll& poll)
{
    return poll.frame().size() == protocol::kFrameSize ? std::optional<int>(0) : std::nullopt;
}

} // namespace

RecordingHistory::Pyramids::Pyramids(std::size_t polls)
    : capacity(MinMaxPyramid::ringCapacity(polls)),
      ranges(pyramids(capacity, std::make_index_sequence<protocol::kDeviceValueCount>())),
      wholeFrames(capacity), frames(capacity)
{
}

void RecordingHistory::Pyramids::add(std::uint64_t number, const HeldPoll& poll)
{
    for (std::size_t i = 0; i < ranges.size(); ++i)
        ranges.at(i).add(number, poll.value(static_cast<protocol::DeviceValue>(i)));
    wholeFrames.add(number, wholeFrameMark(poll));
    frames.add(number, poll.frame());
}

RecordingHistory::RecordingHistory(const std::filesystem::path& file,
                                   system_clock::time_point wallAtStart)
    : m_file(file), m_reader(readerOf(file, wallAtStart)),
      m_workerReader(readerOf(file, wallAtStart))
{
    std::error_code error;
    m_bytes = std::filesystem::file_size(file, error);
    m_progress.bytes = m_bytes;
    m_holdsFrom = m_workerReader->start();
    const auto capacity = static_cast<std::size_t>(m_bytes / kFewestBytesPerPoll + 1);
    m_worker = std::thread([this, capacity] { readThrough(capacity); });
}

RecordingHistory::~RecordingHistory()
{
    cancel();
    m_worker.join();
}

RecordingHistory::Progress RecordingHistory::progress() const
{
    const std::lock_guard lock(m_mutex);
    return m_progress;
}

void RecordingHistory::cancel()
{
    m_cancel = true;
}

void RecordingHistory::waitUntilRead() const
{
    std::unique_lock lock(m_mutex);
    m_finished.wait(lock, [this] { return m_progress.state != State::Indexing; });
}

void RecordingHistory::readThrough(std::size_t capacity)
{
    try {
        while (!readInto(*m_workerReader, capacity)) {
            // More polls than room: read again into room for as many as the
            // polls so far say the file holds.
            const auto& first = m_pages.front();
            const std::uint64_t read = m_workerReader->pollsRead();
            const std::uint64_t offset = m_workerReader->bytesRead();
            const double perPoll =
                static_cast<double>(std::max<std::uint64_t>(offset - first.at.offset, 1)) /
                static_cast<double>(read);
            capacity =
                std::max(2 * capacity, static_cast<std::size_t>(static_cast<double>(m_bytes) /
                                                                perPoll * kRoomToSpare));
            m_workerReader->seek(first);
        }
        finish(m_cancel ? State::Cancelled : State::Done);
    } catch (const std::exception& error) {
        finish(State::Failed, error.what());
    }
}

bool RecordingHistory::readInto(PollFileReader& reader, std::size_t capacity)
{
    auto fresh = std::make_unique<Pyramids>(capacity);
    const std::size_t room = fresh->capacity;
    const std::uint64_t published = endPoll();
    const auto adopt = [&] {
        const std::lock_guard lock(m_mutex);
        m_pyramids = std::move(fresh);
    };
    if (published == 0)
        adopt();
    std::uint64_t number = reader.pollsRead();
    while (!m_cancel) {
        auto piece = reader.next();
        if (!piece)
            return true;
        if (const auto* poll = std::get_if<HeldPoll>(&piece->what)) {
            if (number >= room)
                return false;
            if (number < published) {
                fresh->add(number, *poll);
                if (++number == published)
                    adopt();
                continue;
            }
            const bool starts = number % kPageSize == 0;
            publish(number, *poll, starts ? &reader.index().back() : nullptr);
            ++number;
        } else if (auto* event = std::get_if<LinkEvent>(&piece->what)) {
            if (piece->line > m_frontierLine) {
                const std::lock_guard lock(m_mutex);
                m_events.push_back(std::move(*event));
            }
        }
        m_frontierLine = std::max(m_frontierLine, piece->line);
    }
    return true;
}

void RecordingHistory::publish(std::uint64_t number, const HeldPoll& poll,
                               const PollFileReader::IndexEntry* entry)
{
    const std::lock_guard lock(m_mutex);
    m_pyramids->add(number, poll);
    m_starts.push_back(poll.startedUs);
    if (entry != nullptr)
        m_pages.push_back(*entry);
    m_progress.polls = number + 1;
    m_progress.bytesRead = m_workerReader->bytesRead();
}

void RecordingHistory::finish(State state, std::string fault)
{
    {
        const std::lock_guard lock(m_mutex);
        m_progress.state = state;
        m_progress.fault = std::move(fault);
        if (state == State::Done) {
            m_progress.bytesRead = m_bytes;
            m_progress.cutOffLine = m_workerReader->cutOffLine();
        }
    }
    m_finished.notify_all();
}

std::uint64_t RecordingHistory::endPoll() const
{
    const std::lock_guard lock(m_mutex);
    return m_progress.polls;
}

const HeldPoll& RecordingHistory::poll(std::uint64_t number) const
{
    const std::lock_guard lock(m_mutex);
    return pollHeld(number);
}

const HeldPoll& RecordingHistory::pollHeld(std::uint64_t number) const
{
    const Page& page = pageHeld(number / kPageSize);
    const std::size_t at = number % kPageSize;
    if (at < page.size())
        return page[at];
    m_missing = HeldPoll{};
    m_missing.startedUs = m_starts.at(number);
    return m_missing;
}

const RecordingHistory::Page& RecordingHistory::pageHeld(std::uint64_t page) const
{
    if (const auto found = m_cache.find(page); found != m_cache.end()) {
        m_recent.splice(m_recent.begin(), m_recent, found->second.second);
        return found->second.first;
    }
    Page polls;
    polls.reserve(kPageSize);
    try {
        if (m_readerAtPage != page)
            m_reader->seek(m_pages.at(page));
        while (polls.size() < kPageSize) {
            auto piece = m_reader->next();
            if (!piece)
                break;
            if (auto* poll = std::get_if<HeldPoll>(&piece->what))
                polls.push_back(*poll);
        }
        m_readerAtPage = page + 1;
    } catch (const std::exception&) {
        // What the worker read is still served; what the file no longer
        // holds shows as polls without a frame or registers.
        m_readerAtPage.reset();
    }
    if (m_cache.size() >= kCachedPages) {
        m_cache.erase(m_recent.back());
        m_recent.pop_back();
    }
    m_recent.push_front(page);
    return m_cache.emplace(page, std::pair(std::move(polls), m_recent.begin())).first->second.first;
}

std::uint64_t RecordingHistory::firstPollFrom(steady_clock::time_point at) const
{
    const std::lock_guard lock(m_mutex);
    const auto found = std::lower_bound(
        m_starts.begin(), m_starts.end(), at, [](std::int64_t start, steady_clock::time_point t) {
            return steady_clock::time_point(microseconds(start)) < t;
        });
    return static_cast<std::uint64_t>(found - m_starts.begin());
}

std::pair<std::uint64_t, std::uint64_t> RecordingHistory::held(std::uint64_t first,
                                                               std::uint64_t end) const
{
    end = std::min(end, m_progress.polls);
    return {std::min(first, end), end};
}

template <typename Read>
auto RecordingHistory::readHeld(std::uint64_t first, std::uint64_t end, Read read) const
{
    const std::lock_guard lock(m_mutex);
    const auto [from, to] = held(first, end);
    return from == to ? decltype(read(from, to))() : read(from, to);
}

std::optional<ValueRange> RecordingHistory::range(protocol::DeviceValue value, std::uint64_t first,
                                                  std::uint64_t end) const
{
    return readHeld(first, end, [this, value](std::uint64_t from, std::uint64_t to) {
        return m_pyramids->ranges.at(static_cast<std::size_t>(value))
            .range(from, to, [this, value](std::uint64_t n) { return pollHeld(n).value(value); });
    });
}

std::optional<ValueStats> RecordingHistory::stats(protocol::DeviceValue value, std::uint64_t first,
                                                  std::uint64_t end) const
{
    return readHeld(first, end, [this, value](std::uint64_t from, std::uint64_t to) {
        return m_pyramids->ranges.at(static_cast<std::size_t>(value))
            .stats(from, to, [this, value](std::uint64_t n) { return pollHeld(n).value(value); });
    });
}

bool RecordingHistory::holdsWholeFrame(std::uint64_t first, std::uint64_t end) const
{
    return readHeld(first, end,
                    [this](std::uint64_t from, std::uint64_t to) {
                        return m_pyramids->wholeFrames.range(from, to, [this](std::uint64_t n) {
                            return wholeFrameMark(pollHeld(n));
                        });
                    })
        .has_value();
}

std::optional<SliceStats> RecordingHistory::sliceStats(frame::Slice slice, std::uint64_t first,
                                                       std::uint64_t end) const
{
    return readHeld(first, end, [this, slice](std::uint64_t from, std::uint64_t to) {
        return m_pyramids->frames.stats(slice, from, to,
                                        [this](std::uint64_t n) { return pollHeld(n).frame(); });
    });
}

std::size_t RecordingHistory::eventCount() const
{
    const std::lock_guard lock(m_mutex);
    return m_events.size();
}

const LinkEvent& RecordingHistory::event(std::size_t index) const
{
    const std::lock_guard lock(m_mutex);
    return m_events.at(index);
}

} // namespace pexa
