// SPDX-License-Identifier: MIT
#include "core/HistoryMarks.h"

#include "core/PollHistory.h"
#include "protocol/DeviceProtocol.h"
#include "protocol/PollTable.h"
#include "serial/IoEnding.h"

#include <algorithm>
#include <iterator>
#include <ratio>
#include <string>
#include <utility>

namespace pexa {

namespace {

using Clock = std::chrono::steady_clock;
using Kind = HistoryMark::Kind;

constexpr auto kGapAfter = 2 * PollHistory::kPollPeriod;

// "frame, registers 3, 15": the reads of a poll, by row of the poll table
// (kFrameRow for the frame), in the order given.
constexpr std::size_t kFrameRow = protocol::kPollTable.size();

std::string readsText(const std::vector<std::size_t>& rows)
{
    std::string text;
    std::string registers;
    std::size_t registerCount = 0;
    for (const std::size_t row : rows) {
        if (row == kFrameRow) {
            text = "frame";
            continue;
        }
        if (registerCount++ != 0)
            registers += ", ";
        registers += std::to_string(protocol::kPollTable.at(row).reg);
    }
    if (registerCount == 0)
        return text;
    if (!text.empty())
        text += ", ";
    return text + (registerCount == 1 ? "register " : "registers ") + registers;
}

// "1.250 s".
std::string secondsText(Clock::duration span)
{
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(span).count();
    std::string fraction = std::to_string(millis % std::milli::den);
    fraction.insert(0, 3 - fraction.size(), '0');
    return std::to_string(millis / std::milli::den) + "." + fraction + " s";
}

// The marks of link events, as against those of polls and gaps.
bool isEventKind(Kind kind)
{
    return kind == Kind::HungUp || kind == Kind::Reopened || kind == Kind::OpenFailed;
}

bool byTime(const HistoryMark& left, const HistoryMark& right)
{
    return left.at < right.at;
}

} // namespace

HistoryMarks::HistoryMarks(const HistorySource& source) : m_source(source) {}

void HistoryMarks::catchUp()
{
    forgetGone();
    std::vector<HistoryMark> taken;
    takeEvents(taken);
    const std::uint64_t oldEnd = m_nextPoll;
    takePolls(taken);
    addInOrder(taken);
    if (m_nextPoll != oldEnd)
        placeEvents(oldEnd);
    if (m_source.endPoll() > m_source.firstPoll()) {
        const HeldPoll& last = m_source.poll(m_source.endPoll() - 1);
        m_heldTo = last.started() + last.duration();
    }
    if (m_source.eventCount() != 0)
        m_heldTo = std::max(m_heldTo, m_source.event(m_source.eventCount() - 1).at);
}

void HistoryMarks::forgetGone()
{
    const std::uint64_t firstPoll = m_source.firstPoll();
    const bool anyPoll = m_source.endPoll() > firstPoll;
    const bool anyEvent = m_source.eventCount() != 0;
    constexpr auto kNever = Clock::time_point::max();
    // Whatever went lies before these: the oldest poll and event held.
    const Clock::time_point pollsFrom = anyPoll ? m_source.poll(firstPoll).started() : kNever;
    const Clock::time_point eventsFrom = anyEvent ? m_source.event(0).at : kNever;
    const auto gone = [&](const HistoryMark& mark) {
        if (isEventKind(mark.kind))
            return mark.at < eventsFrom;
        // A gap goes with the poll before it.
        return mark.kind == Kind::Gap ? mark.poll <= firstPoll : mark.poll < firstPoll;
    };
    // Gone marks of either sort lie before the oldest held of their sort:
    // only that front part is looked at.
    constexpr auto kNone = Clock::time_point::min();
    HistoryMark bound;
    bound.at =
        std::max(m_pollMarks == 0 ? kNone : pollsFrom, m_eventMarks == 0 ? kNone : eventsFrom);
    const auto begin = m_marks.begin() + static_cast<std::ptrdiff_t>(m_firstMark);
    const auto end =
        bound.at == kNever ? m_marks.end() : std::lower_bound(begin, m_marks.end(), bound, byTime);
    const auto kept = std::stable_partition(begin, end, gone);
    for (auto mark = begin; mark != kept; ++mark)
        --(isEventKind(mark->kind) ? m_eventMarks : m_pollMarks);
    const auto forgotten = static_cast<std::size_t>(kept - begin);
    m_firstMark += forgotten;
    m_forgotten += forgotten;
    if (m_firstMark > m_marks.size() / 2) {
        m_marks.erase(m_marks.begin(), m_marks.begin() + static_cast<std::ptrdiff_t>(m_firstMark));
        m_firstMark = 0;
    }

    m_nextPoll = std::max(m_nextPoll, firstPoll);
    m_holdsAny = anyPoll || anyEvent;
    m_heldFrom = std::min(pollsFrom, eventsFrom);
    // Run's state before what is held is all that stays of older switches;
    // Run itself goes on as it was across a clear.
    while (!m_runSwitches.empty() && (!m_holdsAny || m_runSwitches.front().at < m_heldFrom)) {
        m_runOnBefore = m_runSwitches.front().on;
        m_runSwitches.erase(m_runSwitches.begin());
    }
}

void HistoryMarks::takeEvents(std::vector<HistoryMark>& taken)
{
    // The events read are those up to the last one read: what follows it
    // is new. Events come in time order, so looking back from the newest
    // stops at it.
    const std::size_t count = m_source.eventCount();
    std::size_t first = count;
    while (first > 0 && (!m_anyEventRead || m_source.event(first - 1).at > m_lastEventAt))
        --first;
    // Events of the same instant as the last one read: those past the
    // ones read are new.
    std::size_t tied = 0;
    while (first - tied > 0 && m_anyEventRead &&
           m_source.event(first - tied - 1).at == m_lastEventAt)
        ++tied;
    if (tied > m_eventsAtLast)
        first -= tied - m_eventsAtLast;
    m_itemsRead += count - first;

    for (std::size_t i = first; i < count; ++i) {
        const LinkEvent& event = m_source.event(i);
        if (m_anyEventRead && event.at == m_lastEventAt) {
            ++m_eventsAtLast;
        } else {
            m_lastEventAt = event.at;
            m_eventsAtLast = 1;
        }
        m_anyEventRead = true;
        HistoryMark mark{.kind = Kind::HungUp,
                         .poll = m_source.firstPollFrom(event.at),
                         .at = event.at,
                         .wallAt = event.wallAt,
                         .detail = event.path};
        switch (event.kind) {
        case LinkEvent::Kind::RunOn:
        case LinkEvent::Kind::RunOff:
            m_runSwitches.push_back({.at = event.at, .on = event.kind == LinkEvent::Kind::RunOn});
            continue;
        case LinkEvent::Kind::HungUp:
            break;
        case LinkEvent::Kind::Reopened:
            mark.kind = Kind::Reopened;
            break;
        case LinkEvent::Kind::OpenFailed:
            mark.kind = Kind::OpenFailed;
            if (!event.reason.empty()) {
                if (!mark.detail.empty())
                    mark.detail += ": ";
                mark.detail += event.reason;
            }
            break;
        default:
            continue;
        }
        taken.push_back(std::move(mark));
    }
}

void HistoryMarks::takePolls(std::vector<HistoryMark>& taken)
{
    const std::uint64_t firstPoll = m_source.firstPoll();
    const std::uint64_t endPoll = m_source.endPoll();
    for (; m_nextPoll < endPoll; ++m_nextPoll) {
        ++m_itemsRead;
        if (m_nextPoll > firstPoll)
            markGap(m_nextPoll, taken);
        markPoll(m_nextPoll, taken);
    }
}

void HistoryMarks::markPoll(std::uint64_t number, std::vector<HistoryMark>& taken) const
{
    const HeldPoll& poll = m_source.poll(number);
    const auto mark = [&](Kind kind, std::string detail) {
        taken.push_back({.kind = kind,
                         .poll = number,
                         .at = poll.started(),
                         .wallAt = poll.wallStarted(),
                         .detail = std::move(detail)});
    };
    if (poll.frameLength != protocol::kFrameSize)
        mark(Kind::ShortFrame, std::to_string(poll.frameLength) + " of " +
                                   std::to_string(protocol::kFrameSize) + " bytes");
    std::vector<std::size_t> timedOut;
    std::vector<std::size_t> hungUp;
    std::vector<std::size_t> failed;
    const auto sort = [&](std::size_t row, IoEnding ending) {
        if (ending == IoEnding::TimedOut && row != kFrameRow)
            timedOut.push_back(row);
        else if (ending == IoEnding::HungUp)
            hungUp.push_back(row);
        else if (ending == IoEnding::Failed)
            failed.push_back(row);
    };
    sort(kFrameRow, poll.frameEnding());
    for (std::size_t row = 0; row < protocol::kPollTable.size(); ++row)
        sort(row, poll.registerEnding(row));
    if (!timedOut.empty())
        mark(Kind::TimedOutRead, readsText(timedOut));
    if (!hungUp.empty() || !failed.empty()) {
        std::string lost = hungUp.empty() ? "" : readsText(hungUp) + " hung up";
        if (!failed.empty())
            lost += (lost.empty() ? "" : "; ") + readsText(failed) + " failed";
        mark(Kind::LostRead, lost);
    }
    if (poll.outOfStep)
        mark(Kind::OutOfStep, "input was waiting before a request or after the last reply");
}

void HistoryMarks::markGap(std::uint64_t number, std::vector<HistoryMark>& taken) const
{
    const HeldPoll& before = m_source.poll(number - 1);
    const HeldPoll& poll = m_source.poll(number);
    Clock::time_point runSince;
    if (!runOnAt(poll.started(), &runSince))
        return;
    // Run turned on since the poll before: the wait counts from then. A
    // slow poll followed at once is no gap: its own fault marks it.
    const Clock::time_point silentFrom = std::max(before.started() + before.duration(), runSince);
    const auto silence = poll.started() - silentFrom;
    if (poll.started() - std::max(before.started(), runSince) <= kGapAfter ||
        silence <= PollHistory::kPollPeriod)
        return;
    taken.push_back(
        {.kind = Kind::Gap,
         .poll = number,
         .at = silentFrom,
         .wallAt = poll.wallStarted() -
                   std::chrono::duration_cast<std::chrono::system_clock::duration>(silence),
         .detail = "no poll for " + secondsText(silence)});
}

void HistoryMarks::addInOrder(std::vector<HistoryMark>& taken)
{
    if (taken.empty())
        return;
    std::ranges::stable_sort(taken, byTime);
    for (const HistoryMark& mark : taken)
        ++(isEventKind(mark.kind) ? m_eventMarks : m_pollMarks);
    // New marks come after the old ones but for a poll that ended after an
    // event already read: merge the few they overlap.
    const auto begin = m_marks.begin() + static_cast<std::ptrdiff_t>(m_firstMark);
    const auto from = std::upper_bound(begin, m_marks.end(), taken.front(), byTime);
    const auto merged = from - m_marks.begin();
    const auto oldEnd = static_cast<std::ptrdiff_t>(m_marks.size());
    m_marks.insert(m_marks.end(), std::make_move_iterator(taken.begin()),
                   std::make_move_iterator(taken.end()));
    std::inplace_merge(m_marks.begin() + merged, m_marks.begin() + oldEnd, m_marks.end(), byTime);
}

void HistoryMarks::placeEvents(std::uint64_t oldEnd)
{
    // An event told while a poll was reading came before that poll was
    // held: it belongs to the poll after. Such events are the newest marks
    // but for those of the polls that have come since.
    const Clock::time_point newFrom = m_source.poll(oldEnd).started();
    for (auto mark = m_marks.rbegin();
         mark != m_marks.rend() - static_cast<std::ptrdiff_t>(m_firstMark); ++mark) {
        if (mark->at < newFrom && mark->poll < oldEnd)
            break;
        if (isEventKind(mark->kind))
            mark->poll = m_source.firstPollFrom(mark->at);
    }
}

std::span<const HistoryMark> HistoryMarks::all() const
{
    return std::span<const HistoryMark>(m_marks).subspan(m_firstMark);
}

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): a span is (from, to)
std::span<const HistoryMark> HistoryMarks::within(Clock::time_point from,
                                                  Clock::time_point to) const
{
    const std::span<const HistoryMark> marks = all();
    const auto first = std::ranges::lower_bound(marks, from, {}, &HistoryMark::at);
    const auto end = std::ranges::upper_bound(first, marks.end(), to, {}, &HistoryMark::at);
    if (first >= end)
        return {};
    return {first, end};
}

const HistoryMark* HistoryMarks::previous(Clock::time_point before) const
{
    const std::span<const HistoryMark> marks = all();
    const auto after = std::ranges::lower_bound(marks, before, {}, &HistoryMark::at);
    return after == marks.begin() ? nullptr : &*std::prev(after);
}

const HistoryMark* HistoryMarks::next(Clock::time_point after) const
{
    const std::span<const HistoryMark> marks = all();
    const auto found = std::ranges::upper_bound(marks, after, {}, &HistoryMark::at);
    return found == marks.end() ? nullptr : &*found;
}

bool HistoryMarks::runOnAt(Clock::time_point at, Clock::time_point* since) const
{
    const auto after = std::ranges::upper_bound(m_runSwitches, at, {}, &RunSwitch::at);
    if (after == m_runSwitches.begin()) {
        *since = Clock::time_point::min();
        return m_runOnBefore;
    }
    *since = std::prev(after)->at;
    return std::prev(after)->on;
}

std::vector<RunOffSpan> HistoryMarks::runOffSpans(Clock::time_point from,
                                                  Clock::time_point to) const
{
    std::vector<RunOffSpan> spans;
    from = std::max(from, m_heldFrom);
    to = std::min(to, m_heldTo);
    if (!m_holdsAny || from >= to)
        return spans;
    Clock::time_point since;
    bool on = runOnAt(from, &since);
    Clock::time_point offFrom = from;
    for (auto at = std::ranges::upper_bound(m_runSwitches, from, {}, &RunSwitch::at);
         at != m_runSwitches.end() && at->at < to; ++at) {
        if (at->on == on)
            continue;
        if (at->on)
            spans.push_back({offFrom, at->at});
        else
            offFrom = at->at;
        on = at->on;
    }
    if (!on)
        spans.push_back({offFrom, to});
    return spans;
}

} // namespace pexa
