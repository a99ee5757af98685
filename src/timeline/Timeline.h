// SPDX-License-Identifier: MIT
#pragma once

#include "core/HistoryMarks.h"
#include "core/HistorySource.h"
#include "protocol/FrameSlice.h"

#include <QObject>

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

namespace pexa {

class HistoryCursors;

// What the history pane's tracks share: the stretch of the monotonic clock
// in view, whether it follows the newest poll, how the charts are scaled and
// the kymograph sliced, and the polls under each pixel column. Main thread
// only.
class Timeline final : public QObject
{
    Q_OBJECT

public:
    using Clock = std::chrono::steady_clock;
    using Duration = std::chrono::duration<double>;

    // What a view spans at start, and the least and the most it can.
    static constexpr std::chrono::seconds kStartLength{60};
    static constexpr std::chrono::milliseconds kShortestLength{500};
    static constexpr std::chrono::hours kLongestLength{24 * 7};
    // Polls further apart than this leave a gap in the tracks.
    static constexpr std::chrono::seconds kLongestHold{1};

    Timeline(const HistorySource& source, HistoryCursors& cursors, QObject* parent = nullptr);

    const HistorySource& source() const { return m_source; }
    // Caught up with the source at each refresh.
    const HistoryMarks& marks() const { return m_marks; }
    HistoryCursors& cursors() const { return m_cursors; }

    Clock::time_point begin() const;
    Clock::time_point end() const { return m_end; }
    Duration length() const { return m_length; }

    bool following() const { return m_following; }
    // On, the view jumps to the newest poll and stays with it.
    void setFollowing(bool on);
    // Each step by 0.8: above 0 in, below 0 out; about anchor, a share of the
    // width from the left (the newest poll's place while following). A zoom
    // that leaves the newest poll out of view stops the following.
    void zoom(double steps, std::optional<double> anchor = std::nullopt);
    // By a share of the width, below 0 into the past; into the past it
    // stops the following.
    void pan(double share);
    // Catches up with the polls and marks come since: the newest in view
    // while following. Tells the tracks to redraw.
    void refresh();
    // Puts the time cursor on the poll of the last mark before it (the
    // newest poll while live), or of the first mark after it, and brings it
    // into view; nothing when there is no such mark.
    void showPreviousMark();
    void showNextMark();
    // The time cursor on poll, in view.
    void showPoll(std::uint64_t poll);

    // Each chart on the span's own range rather than its value's whole one.
    bool fitsSpan() const { return m_fitsSpan; }
    void setFitsSpan(bool on);
    frame::Slice slice() const { return m_slice; }
    void setSlice(frame::Slice slice);

    // For a track width pixels wide: the polls under column i are from
    // edges[i] to edges[i + 1]; width + 1 edges, read once a refresh.
    const std::vector<std::uint64_t>& columns(int width) const;
    double xOf(Clock::time_point at, int width) const;
    Clock::time_point timeAt(double x, int width) const;
    // For a column of edges (from columns()) that no poll started in: the
    // poll whose value it holds, the one before, when the next came soon
    // after it; nothing across a gap of more than kLongestHold.
    std::optional<std::uint64_t> heldIn(const std::vector<std::uint64_t>& edges,
                                        std::size_t column) const;
    // How wide the tracks are: while following, the span's end keeps to
    // their column boundaries, so a new poll slides the view by whole
    // columns and a track need draw only the columns come into view.
    void setTrackWidth(int width);
    // The held poll that started nearest the time at x, if any.
    std::optional<std::uint64_t> pollAt(double x, int width) const;
    // Shows poll in view, keeping the length, unless it is already.
    void bringIntoView(std::uint64_t poll);

signals:
    // The tracks redraw.
    void changed();
    // After the marks took what came since the last refresh.
    void marksCaughtUp();
    void followingChanged(bool on);

private:
    Clock::time_point liveEnd() const;
    // The live end moved up to the next column boundary.
    Clock::time_point followedEnd() const;
    void catchUp();
    void snapToBlocks(std::vector<std::uint64_t>& edges) const;
    void setEnd(Clock::time_point end);

    Clock::time_point cursorTime() const;
    void showMark(const HistoryMark* mark);

    const HistorySource& m_source;
    HistoryCursors& m_cursors;
    HistoryMarks m_marks;
    // The mark [ or ] went to last: the next steps from it while the time
    // cursor stays on its poll, though a link event's mark lies before it.
    struct MarkShown
    {
        std::uint64_t poll = 0;
        Clock::time_point at;
    };
    std::optional<MarkShown> m_markShown;
    Clock::time_point m_end;
    Duration m_length = kStartLength;
    bool m_following = true;
    int m_trackWidth = 0;
    bool m_fitsSpan = false;
    frame::Slice m_slice;

    struct Columns
    {
        Clock::time_point end;
        Duration length{};
        int width = -1;
        std::uint64_t firstPoll = 0;
        std::uint64_t endPoll = 0;
        std::vector<std::uint64_t> edges;
    };
    mutable Columns m_columns;
};

} // namespace pexa
