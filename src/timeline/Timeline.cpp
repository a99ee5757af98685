// SPDX-License-Identifier: MIT
#include "timeline/Timeline.h"

#include "core/HistoryCursors.h"
#include "core/MinMaxPyramid.h"

#include <algorithm>
#include <cmath>

namespace pexa {

namespace {
constexpr double kZoomStep = 0.8;
// Past the newest poll's start, so its column is drawn too.
constexpr std::chrono::milliseconds kNewestRoom{50};

Timeline::Clock::duration ticks(Timeline::Duration d)
{
    return std::chrono::duration_cast<Timeline::Clock::duration>(d);
}
} // namespace

Timeline::Timeline(const HistorySource& source, HistoryCursors& cursors, QObject* parent)
    : QObject(parent), m_source(source), m_cursors(cursors), m_marks(source), m_end(liveEnd())
{
    connect(&cursors, &HistoryCursors::shownChanged, this, &Timeline::changed);
    connect(&cursors, &HistoryCursors::spanChanged, this, &Timeline::changed);
}

Timeline::Clock::time_point Timeline::begin() const
{
    return m_end - ticks(m_length);
}

void Timeline::setFollowing(bool on)
{
    if (on)
        m_end = followedEnd();
    if (on == m_following) {
        emit changed();
        return;
    }
    m_following = on;
    emit followingChanged(on);
    emit changed();
}

void Timeline::zoom(double steps, std::optional<double> anchor)
{
    catchUp();
    const double share = anchor.value_or(m_following ? 1.0 : 0.5);
    const Duration longest = kLongestLength;
    const Duration shortest = kShortestLength;
    const Duration length = std::clamp(m_length * std::pow(kZoomStep, steps), shortest, longest);
    const Clock::time_point at = begin() + ticks(m_length * share);
    m_length = length;
    setEnd(at + ticks(length * (1.0 - share)));
}

void Timeline::pan(double share)
{
    catchUp();
    setEnd(m_end + ticks(m_length * share));
}

void Timeline::setEnd(Clock::time_point end)
{
    const Clock::time_point was = m_end;
    m_end = end;
    if (m_following && m_end < liveEnd()) {
        m_following = false;
        emit followingChanged(false);
    }
    // No further than the newest poll's column; a zoom about the newest
    // poll keeps the end where it was until the next refresh.
    if (m_following)
        m_end = std::min(m_end, std::max(was, followedEnd()));
    emit changed();
}

void Timeline::refresh()
{
    catchUp();
    m_marks.catchUp();
    emit marksCaughtUp();
    emit changed();
}

Timeline::Clock::time_point Timeline::cursorTime() const
{
    const auto shown = m_cursors.shown();
    if (shown && m_markShown && m_markShown->poll == *shown)
        return m_markShown->at;
    if (shown && *shown >= m_source.firstPoll() && *shown < m_source.endPoll())
        return m_source.poll(*shown).started();
    return Clock::time_point::max();
}

void Timeline::showPreviousMark()
{
    showMark(m_marks.previous(cursorTime()));
}

void Timeline::showNextMark()
{
    if (m_cursors.shown())
        showMark(m_marks.next(cursorTime()));
}

void Timeline::showMark(const HistoryMark* mark)
{
    if (mark == nullptr || m_source.firstPoll() == m_source.endPoll())
        return;
    // A link event after the newest poll belongs to none yet: the newest.
    const std::uint64_t poll = std::clamp(mark->poll, m_source.firstPoll(), m_source.endPoll() - 1);
    m_markShown = MarkShown{.poll = poll, .at = mark->at};
    showPoll(poll);
}

void Timeline::showPoll(std::uint64_t poll)
{
    m_cursors.show(poll);
    bringIntoView(poll);
}

// A poll may have come since the last refresh: the end moves up to a
// column boundary, and only when one came, so a zoom about the newest poll
// leaves the end where it was.
void Timeline::catchUp()
{
    if (m_following && m_end < liveEnd())
        m_end = followedEnd();
}

void Timeline::setTrackWidth(int width)
{
    if (width == m_trackWidth)
        return;
    m_trackWidth = width;
    if (m_following)
        m_end = followedEnd();
}

void Timeline::setFitsSpan(bool on)
{
    m_fitsSpan = on;
    emit changed();
}

void Timeline::setSlice(frame::Slice slice)
{
    m_slice = slice;
    emit changed();
}

Timeline::Clock::time_point Timeline::liveEnd() const
{
    if (m_source.endPoll() == m_source.firstPoll())
        return Clock::now();
    return m_source.poll(m_source.endPoll() - 1).started() + kNewestRoom;
}

Timeline::Clock::time_point Timeline::followedEnd() const
{
    const Clock::time_point live = liveEnd();
    if (m_trackWidth <= 0)
        return live;
    const Clock::rep column = ticks(m_length).count() / m_trackWidth;
    if (column <= 0)
        return live;
    const Clock::rep at = live.time_since_epoch().count();
    return Clock::time_point(Clock::duration((at + column - 1) / column * column));
}

const std::vector<std::uint64_t>& Timeline::columns(int width) const
{
    Columns& c = m_columns;
    if (c.width == width && c.end == m_end && c.length == m_length &&
        c.firstPoll == m_source.firstPoll() && c.endPoll == m_source.endPoll())
        return c.edges;
    c.width = std::max(width, 0);
    c.end = m_end;
    c.length = m_length;
    c.firstPoll = m_source.firstPoll();
    c.endPoll = m_source.endPoll();
    c.edges.resize(static_cast<std::size_t>(c.width) + 1);
    // In whole clock ticks, so that a column's edges are the same after the
    // view slid by whole columns.
    const Clock::rep length = ticks(m_length).count();
    for (int x = 0; x <= c.width; ++x) {
        const Clock::duration into((c.width == 0) ? 0 : length * x / c.width);
        c.edges.at(static_cast<std::size_t>(x)) = m_source.firstPollFrom(begin() + into);
    }
    snapToBlocks(c.edges);
    return c.edges;
}

std::optional<std::uint64_t> Timeline::heldIn(const std::vector<std::uint64_t>& edges,
                                              std::size_t column) const
{
    const std::uint64_t next = edges.at(column);
    if (next != edges.at(column + 1) || next <= m_source.firstPoll() || next >= m_source.endPoll())
        return std::nullopt;
    if (m_source.poll(next).started() - m_source.poll(next - 1).started() > kLongestHold)
        return std::nullopt;
    return next - 1;
}

// Where a column holds many polls, its edges move to the nearest whole
// block of the history's min/max pyramid an eighth of a column or less
// long: a range then reads no ragged end below that block, so a column
// costs the same few reads whether it spans a second or an hour. Held polls
// are 50 ms apart, so an edge moves by well under a pixel.
void Timeline::snapToBlocks(std::vector<std::uint64_t>& edges) const
{
    constexpr std::uint64_t kFanOut = MinMaxPyramid::kFanOut;
    if (edges.size() < 2)
        return;
    const std::uint64_t perColumn = (edges.back() - edges.front()) / (edges.size() - 1);
    std::uint64_t block = 1;
    while (block * kFanOut * kFanOut <= perColumn)
        block *= kFanOut;
    if (block == 1)
        return;
    for (std::uint64_t& edge : edges) {
        const std::uint64_t snapped = (edge + (block / 2)) / block * block;
        edge = std::clamp(snapped, m_source.firstPoll(), m_source.endPoll());
    }
}

double Timeline::xOf(Clock::time_point at, int width) const
{
    return Duration(at - begin()) / m_length * width;
}

Timeline::Clock::time_point Timeline::timeAt(double x, int width) const
{
    return begin() + ticks(m_length * (x / std::max(width, 1)));
}

std::optional<std::uint64_t> Timeline::pollAt(double x, int width) const
{
    const std::uint64_t first = m_source.firstPoll();
    const std::uint64_t end = m_source.endPoll();
    if (first == end)
        return std::nullopt;
    const Clock::time_point at = timeAt(x, width);
    const std::uint64_t after = m_source.firstPollFrom(at);
    if (after == first)
        return first;
    if (after == end)
        return end - 1;
    const bool earlierNearer =
        at - m_source.poll(after - 1).started() < m_source.poll(after).started() - at;
    return earlierNearer ? after - 1 : after;
}

void Timeline::bringIntoView(std::uint64_t poll)
{
    if (poll < m_source.firstPoll() || poll >= m_source.endPoll())
        return;
    const Clock::time_point at = m_source.poll(poll).started();
    if (at >= begin() && at < m_end)
        return;
    setEnd(at + ticks(m_length / 2));
}

} // namespace pexa
