// SPDX-License-Identifier: MIT
#pragma once

#include "timeline/TimelineTrack.h"

#include <QImage>

#include <chrono>
#include <optional>

namespace pexa {

// The frame over time: in each pixel column the 16 samples of the
// timeline's slice (row 8, say) of one whole frame under it, in the frame
// view's grey levels, sample 0 on top. Drawn from a strip of one pixel a
// column, made afresh each refresh from the polls under the columns and
// scaled with one drawImage, so a redraw costs the same whatever the span.
class Kymograph final : public TimelineTrack
{
    Q_OBJECT

public:
    explicit Kymograph(Timeline& timeline, QWidget* parent = nullptr);

    // The poll whose frame the pixel column that holds at shows, if any.
    std::optional<std::uint64_t> shownAt(std::chrono::steady_clock::time_point at) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void drawTrack(QPainter& painter) override;

private:
    std::optional<std::uint64_t> pollOfColumn(std::size_t column) const;

    QImage m_strip;
};

} // namespace pexa
