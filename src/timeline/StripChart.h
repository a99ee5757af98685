// SPDX-License-Identifier: MIT
#pragma once

#include "core/HistorySource.h"
#include "protocol/PollTable.h"
#include "timeline/TimelineTrack.h"

#include <QImage>

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

namespace pexa {

// One value's history as a trace: in each pixel column a line from the
// least to the greatest value of the polls under it, read from the
// history's min/max pyramid, so a redraw costs the same whatever the span.
// On the value's whole range, or the span's own while the timeline fits it.
class StripChart final : public TimelineTrack
{
    Q_OBJECT

public:
    StripChart(Timeline& timeline, protocol::DeviceValue value, QWidget* parent = nullptr);

    protocol::DeviceValue value() const { return m_value; }
    // The values drawn in the pixel column that holds at: what the polls
    // under it gave; nothing where no poll did.
    std::optional<ValueRange> drawnAt(std::chrono::steady_clock::time_point at) const;
    // The bounds the trace is drawn between.
    ValueRange scale() const;
    // What a screen reader reads as the chart's value: the value at the
    // time cursor's poll, or at the newest one; nothing where that poll did
    // not read it or the history is empty.
    std::optional<int> valueRead() const;
    // The same as text: the number, "not read" or "no history".
    QString readOut() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void drawTrack(QPainter& painter) override;

private:
    // The newest poll, or the time cursor's.
    std::optional<std::uint64_t> pollRead() const;
    // Tells a screen reader when the value read changes.
    void announceValue();
    // What column x shows, previous being what the one left of it does.
    std::optional<ValueRange> rangeOf(const std::vector<std::uint64_t>& edges, std::size_t column,
                                      const std::optional<ValueRange>& previous) const;
    void drawColumn(QPainter& painter, int x, const std::optional<ValueRange>& range,
                    const std::optional<ValueRange>& previous) const;

    protocol::DeviceValue m_value;
    std::optional<int> m_announced;
    // The trace as last drawn, without the label, and each column's range
    // in it, so that a slide draws only the columns come into view.
    QImage m_trace;
    std::vector<std::optional<ValueRange>> m_ranges;
    ValueRange m_drawnScale;
};

} // namespace pexa
