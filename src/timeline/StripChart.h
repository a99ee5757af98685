// SPDX-License-Identifier: MIT
#pragma once

#include "core/HistorySource.h"
#include "protocol/PollTable.h"
#include "timeline/TimelineTrack.h"

#include <chrono>
#include <cstdint>
#include <optional>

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

    protocol::DeviceValue m_value;
    std::optional<int> m_announced;
};

} // namespace pexa
