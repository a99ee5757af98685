// SPDX-License-Identifier: MIT
#pragma once

#include "timeline/TimelineTrack.h"

#include <vector>

namespace pexa {

struct HistoryMark;

// The history's marks along the time axis: a symbol in each pixel column
// that holds one, coloured by what happened, and a tip on it that says what
// and when. Reads one span of marks a column, so a redraw costs the same
// however many marks the history holds.
class MarksTrack final : public TimelineTrack
{
    Q_OBJECT

public:
    explicit MarksTrack(Timeline& timeline, QWidget* parent = nullptr);

    // The marks in the pixel columns around x, the tip's.
    std::vector<const HistoryMark*> marksNear(int x) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void drawTrack(QPainter& painter) override;
};

} // namespace pexa
