// SPDX-License-Identifier: MIT
#pragma once

#include "protocol/FrameSlice.h"
#include "timeline/SliceLevels.h"
#include "timeline/TimelineTrack.h"

#include <QImage>

#include <chrono>
#include <optional>

namespace pexa {

// The frame over time: in each pixel column the 16 samples of the
// timeline's slice (row 8, say), the mean over the whole frames under it, in
// the frame view's grey levels, sample 0 on top. Drawn from a strip of one
// pixel a column, filled from the slice's reduced copies (SliceLevels) and
// scaled with one drawImage, so a redraw costs the same whatever the span;
// the strip is kept, and a slide while following fills only the columns
// come into view.
class Kymograph final : public TimelineTrack
{
    Q_OBJECT

public:
    explicit Kymograph(Timeline& timeline, QWidget* parent = nullptr);

    // The line the pixel column that holds at shows; nothing where no whole
    // frame is under it.
    std::optional<frame::SliceSamples> lineAt(std::chrono::steady_clock::time_point at) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void drawTrack(QPainter& painter) override;

private:
    std::optional<frame::SliceSamples> lineOfColumn(std::size_t column) const;

    // Caught up with the history by each reader.
    mutable SliceLevels m_levels;
    // Kept between refreshes: a slide draws only the columns come into view.
    QImage m_strip;
    // The strip scaled to the track, as shown.
    QImage m_shown;
    frame::Slice m_drawnSlice;
};

} // namespace pexa
