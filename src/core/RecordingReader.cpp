// SPDX-License-Identifier: MIT
#include "core/RecordingReader.h"

#include "core/PollDecoder.h"
#include "core/PollRecord.h"
#include "protocol/PollTable.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace pexa {

using namespace std::chrono;
using Kind = wirelog::WireLogEvent::Kind;
using Position = wirelog::WireLogStream::Position;

namespace {

bool isExchange(Kind kind)
{
    return kind == Kind::HostBytes || kind == Kind::TextLine || kind == Kind::DeviceBytes;
}

bool asks(const std::vector<std::uint8_t>& sent, std::uint8_t request)
{
    return sent.size() == 1 && sent.front() == request;
}

} // namespace

RecordingReader::RecordingReader(wirelog::WireLogStream log, system_clock::time_point wallAtStart,
                                 std::size_t indexEvery)
    : m_log(std::move(log)), m_wallAtStart(wallAtStart),
      m_indexEvery(std::max<std::size_t>(1, indexEvery))
{
}

void RecordingReader::seek(const IndexEntry& entry)
{
    m_log.seek(entry.at);
    m_ahead.reset();
    m_takenPosition.reset();
    m_exchanges.clear();
    m_ready.clear();
    m_polls = entry.poll;
}

// The next event, the one read ahead first; m_takenPosition still holds
// where that one's line starts, as nothing was taken after it.
std::optional<wirelog::RecordedEvent> RecordingReader::take()
{
    if (m_ahead)
        return std::exchange(m_ahead, std::nullopt);
    auto recorded = m_log.next();
    if (recorded)
        m_takenPosition = m_log.lastPosition();
    return recorded;
}

steady_clock::time_point RecordingReader::steadyAt(microseconds t) const
{
    return steady_clock::time_point(m_log.start() + t);
}

std::optional<RecordedPiece> RecordingReader::next()
{
    for (;;) {
        if (!m_ready.empty()) {
            auto piece = std::move(m_ready.front());
            m_ready.pop_front();
            return piece;
        }
        if (!m_exchanges.empty()) {
            // Enough read to tell whether the first is a poll's frame request.
            const bool frameRequest = asks(m_exchanges.front().sent, protocol::kFrameRequest);
            if (frameRequest && fillExchanges(protocol::kPollRequests.size()) && startsPoll()) {
                const auto end = m_exchanges.begin() + protocol::kPollRequests.size();
                const auto& first = m_exchanges.front();
                m_ready.push_back(poll(m_exchanges, protocol::kPollRequests.size(), first.at,
                                       std::prev(end)->end, first.line, first.position));
                m_exchanges.erase(m_exchanges.begin(), end);
            } else {
                m_ready.push_back(traffic(m_exchanges.front()));
                m_exchanges.pop_front();
            }
            continue;
        }
        auto recorded = take();
        if (!recorded)
            return std::nullopt;
        if (recorded->event.kind == Kind::PollStarted) {
            if (auto piece = nextInSpan(*recorded))
                return piece;
            continue;
        }
        if (isExchange(recorded->event.kind)) {
            m_exchanges.push_back(exchangeFrom(std::move(*recorded)));
            continue;
        }
        if (auto piece = pieceOf(*recorded))
            return piece;
    }
}

// Reads exchanges until count are waiting; false when an event that is none
// (a hang-up, a poll line) or the end comes first.
bool RecordingReader::fillExchanges(std::size_t count)
{
    while (m_exchanges.size() < count) {
        if (!m_exchanges.empty() && m_exchanges.back().hungUp)
            return false;
        auto recorded = take();
        if (!recorded)
            return false;
        if (!isExchange(recorded->event.kind)) {
            m_ahead = std::move(recorded);
            return false;
        }
        m_exchanges.push_back(exchangeFrom(std::move(*recorded)));
    }
    return true;
}

bool RecordingReader::startsPoll() const
{
    for (std::size_t i = 0; i < protocol::kPollRequests.size(); ++i) {
        const auto& exchange = m_exchanges.at(i);
        // A hang-up before the last reply leaves no whole poll.
        if (!asks(exchange.sent, protocol::kPollRequests.at(i)) ||
            (exchange.hungUp && i + 1 < protocol::kPollRequests.size()))
            return false;
    }
    return true;
}

// The request that recorded starts, the bytes that came back for it, and
// whether the line hung up after them; the event that ends it is read ahead.
RecordingReader::Exchange RecordingReader::exchangeFrom(wirelog::RecordedEvent recorded)
{
    Exchange exchange;
    exchange.at = exchange.end = recorded.event.time;
    exchange.line = recorded.line;
    exchange.position = m_takenPosition.value_or(Position{});
    if (recorded.event.kind == Kind::DeviceBytes)
        exchange.received = std::move(recorded.event.bytes);
    else
        exchange.sent = std::move(recorded.event.bytes);
    exchange.text = recorded.event.kind == Kind::TextLine;
    for (;;) {
        auto after = take();
        if (!after)
            break;
        if (after->event.kind == Kind::DeviceBytes) {
            const auto& bytes = after->event.bytes;
            exchange.received.insert(exchange.received.end(), bytes.begin(), bytes.end());
            exchange.end = after->event.time;
            continue;
        }
        exchange.hungUp = after->event.kind == Kind::HungUp;
        m_ahead = std::move(after);
        break;
    }
    return exchange;
}

// From a poll line to its poll-end; a poll cut short gives its exchanges as
// other traffic, and the line that cut it is read again.
std::optional<RecordedPiece> RecordingReader::nextInSpan(const wirelog::RecordedEvent& started)
{
    const auto position = m_takenPosition.value_or(Position{});
    std::deque<Exchange> span;
    std::vector<RecordedPiece> events;
    for (;;) {
        auto recorded = take();
        const auto kind = recorded ? recorded->event.kind : Kind::Closed;
        if (recorded && isExchange(kind)) {
            span.push_back(exchangeFrom(std::move(*recorded)));
            continue;
        }
        if (recorded && kind == Kind::PollEnded) {
            m_ready.push_back(poll(span, span.size(), started.event.time, recorded->event.time,
                                   started.line, position));
            break;
        }
        if (!recorded || kind == Kind::PollStarted || kind == Kind::Closed) {
            m_ahead = std::move(recorded);
            for (const auto& exchange : span)
                events.push_back(traffic(exchange));
            // In the log's order: a hang-up may have come between requests.
            std::stable_sort(
                events.begin(), events.end(),
                [](const RecordedPiece& a, const RecordedPiece& b) { return a.line < b.line; });
            break;
        }
        if (auto piece = pieceOf(*recorded))
            events.push_back(std::move(*piece));
    }
    m_ready.insert(m_ready.end(), std::make_move_iterator(events.begin()),
                   std::make_move_iterator(events.end()));
    if (m_ready.empty())
        return std::nullopt;
    auto piece = std::move(m_ready.front());
    m_ready.pop_front();
    return piece;
}

// A link event, or nothing for a line that marks none.
std::optional<RecordedPiece> RecordingReader::pieceOf(const wirelog::RecordedEvent& recorded)
{
    LinkEvent event;
    switch (recorded.event.kind) {
    case Kind::Opened:
        event.kind = LinkEvent::Kind::Opened;
        event.path = recorded.event.path;
        break;
    case Kind::HungUp:
        event.kind = LinkEvent::Kind::HungUp;
        break;
    case Kind::Closed:
        event.kind = LinkEvent::Kind::Closed;
        break;
    default:
        return std::nullopt;
    }
    event.at = steadyAt(recorded.event.time);
    event.wallAt = m_wallAtStart + duration_cast<system_clock::duration>(recorded.event.time);
    return RecordedPiece{std::move(event), recorded.line};
}

RecordedPiece RecordingReader::poll(const std::deque<Exchange>& exchanges, std::size_t count,
                                    microseconds started, microseconds ended, std::size_t line,
                                    const Position& position)
{
    if (m_index.empty() || m_index.back().poll < m_polls) {
        if (m_polls % m_indexEvery == 0)
            m_index.push_back({m_polls, position});
    }
    ++m_polls;

    PollRecord record;
    record.started = steadyAt(started);
    record.duration = ended - started;
    const auto end = exchanges.begin() + static_cast<std::ptrdiff_t>(count);
    auto cursor = std::find_if(exchanges.begin(), end, [](const Exchange& exchange) {
        return asks(exchange.sent, protocol::kFrameRequest);
    });
    bool hungUp = false;
    if (cursor != end) {
        const auto& frame = cursor->received;
        const auto length = std::min(frame.size(), protocol::kFrameSize);
        record.frame.assign(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(length));
        hungUp = cursor->hungUp;
        record.frameEnding = length == protocol::kFrameSize ? IoEnding::Complete
                             : hungUp                       ? IoEnding::HungUp
                                                            : IoEnding::TimedOut;
        record.outOfStep = frame.size() > protocol::kFrameSize;
        ++cursor;
    }
    PollDecoder decoder;
    for (std::size_t i = 0; i < protocol::kPollTable.size(); ++i) {
        const auto& row = protocol::kPollTable.at(i);
        auto& reading = record.registers.at(i);
        reading.reg = row.reg;
        const auto asked = std::find_if(
            cursor, end, [&row](const Exchange& exchange) { return asks(exchange.sent, row.reg); });
        if (asked == end) {
            reading.ending = hungUp ? IoEnding::HungUp : IoEnding::Failed;
            continue;
        }
        cursor = std::next(asked);
        hungUp = hungUp || asked->hungUp;
        if (asked->received.empty()) {
            reading.ending = asked->hungUp ? IoEnding::HungUp : IoEnding::TimedOut;
            continue;
        }
        reading.value = asked->received.front();
        reading.ending = IoEnding::Complete;
        record.outOfStep = record.outOfStep || asked->received.size() > 1;
        decoder.take(row, *reading.value);
    }
    record.values = decoder.values();
    return {HeldPoll::of(record, m_wallAtStart + duration_cast<system_clock::duration>(started)),
            line};
}

RecordedPiece RecordingReader::traffic(const Exchange& exchange) const
{
    return {OtherTraffic{steadyAt(exchange.at), exchange.sent, exchange.text, exchange.received},
            exchange.line};
}

} // namespace pexa
