// SPDX-License-Identifier: MIT
#include "timeline/Kymograph.h"

#include "protocol/Frame.h"
#include "protocol/FrameSlice.h"
#include "timeline/Timeline.h"
#include "timeline/TrackColours.h"
#include "view/FrameGrey.h"
#include "widgets/AccessibleFactory.h"

#include <QAccessibleWidget>
#include <QPainter>

#include <cmath>
#include <span>

namespace pexa {

namespace {
constexpr int kMinimumHeight = 16;
constexpr int kPreferredHeight = 64;
// What a column without a whole frame shows.
constexpr std::uint8_t kNoFrame = 40;
constexpr int kLines = static_cast<int>(frame::kSide);

class KymographAccessible : public QAccessibleWidget
{
public:
    explicit KymographAccessible(Kymograph* kymograph)
        : QAccessibleWidget(kymograph, QAccessible::Graphic)
    {
    }
};
} // namespace

Kymograph::Kymograph(Timeline& timeline, QWidget* parent) : TimelineTrack(timeline, parent)
{
    useAccessible<Kymograph, KymographAccessible>();
    setAccessibleName(tr("Frame history"));
    setAccessibleDescription(
        tr("One line of the frame a poll along the time axis, in the frame view's grey levels"));
}

QSize Kymograph::sizeHint() const
{
    return {kPreferredHeight * 4, kPreferredHeight};
}

QSize Kymograph::minimumSizeHint() const
{
    return {kMinimumHeight, kMinimumHeight};
}

// In a column between two polls, the earlier one's line.
std::optional<frame::SliceSamples> Kymograph::lineOfColumn(std::size_t column) const
{
    const auto& edges = timeline().columns(width());
    std::uint64_t first = edges.at(column);
    std::uint64_t end = edges.at(column + 1);
    if (first == end) {
        const auto held = timeline().heldIn(edges, column);
        if (!held)
            return std::nullopt;
        first = *held;
        end = *held + 1;
    }
    return m_levels.meanOf(timeline().source(), first, end);
}

std::optional<frame::SliceSamples> Kymograph::lineAt(std::chrono::steady_clock::time_point at) const
{
    const auto x = static_cast<int>(std::floor(timeline().xOf(at, width())));
    if (x < 0 || x >= width())
        return std::nullopt;
    m_levels.catchUp(timeline().source(), timeline().slice());
    return lineOfColumn(static_cast<std::size_t>(x));
}

void Kymograph::drawTrack(QPainter& painter)
{
    if (width() <= 0 || height() <= 0)
        return;
    const frame::Slice slice = timeline().slice();
    const bool sameLook = m_shown.size() == size() && slice == m_drawnSlice;
    Slide slide = slideSinceLastDraw(sameLook);
    if (!sameLook) {
        m_strip = QImage(width(), kLines, QImage::Format_Grayscale8);
        m_shown = QImage(size(), QImage::Format_ARGB32_Premultiplied);
        m_drawnSlice = slice;
        slide = {};
    }
    scrollLeft(m_strip, slide.by);
    scrollLeft(m_shown, slide.by);
    m_levels.catchUp(timeline().source(), slice);
    for (int x = slide.from; x < width(); ++x) {
        const auto line = lineOfColumn(static_cast<std::size_t>(x));
        for (int k = 0; k < kLines; ++k)
            m_strip.scanLine(k)[x] =
                line ? frame_grey::pixelOf(line->at(static_cast<std::size_t>(k))) : kNoFrame;
    }
    if (slide.from < width()) {
        // Scaled only where it changed: the scaling is most of a redraw.
        const int drawn = width() - slide.from;
        QPainter shown(&m_shown);
        shown.drawImage(QRect(slide.from, 0, drawn, height()), m_strip,
                        QRect(slide.from, 0, drawn, kLines));
    }
    painter.drawImage(0, 0, m_shown);
}

} // namespace pexa
