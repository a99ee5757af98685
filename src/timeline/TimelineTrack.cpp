// SPDX-License-Identifier: MIT
#include "timeline/TimelineTrack.h"

#include "core/HistoryCursors.h"
#include "core/HistorySource.h"
#include "timeline/Timeline.h"
#include "timeline/TrackColours.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <cmath>
#include <cstring>

namespace pexa {

namespace {
// A press that moves less than this is a click, not a drag.
constexpr double kDragFrom = 4.0;
constexpr double kWheelNotch = 120.0;
} // namespace

TimelineTrack::TimelineTrack(Timeline& timeline, QWidget* parent)
    : QWidget(parent), m_timeline(timeline)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::ClickFocus);
    connect(&timeline, &Timeline::changed, this, qOverload<>(&QWidget::update));
}

void TimelineTrack::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    drawTrack(painter);
    drawCursors(painter);
}

void TimelineTrack::resizeEvent(QResizeEvent* event)
{
    m_timeline.setTrackWidth(width());
    QWidget::resizeEvent(event);
}

TimelineTrack::Slide TimelineTrack::slideSinceLastDraw(bool sameLook)
{
    const auto& edges = m_timeline.columns(width());
    const int w = width();
    Slide slide;
    if (sameLook && m_drawn.width == w && m_drawn.height == height() &&
        m_drawn.length == m_timeline.length()) {
        const double moved =
            std::chrono::duration<double>(m_timeline.end() - m_drawn.end) / m_drawn.length * w;
        const double by = std::round(moved);
        // A tick of the clock off a whole column is no more than rounding.
        constexpr double kWhole = 1e-3;
        if (by >= 0 && by < w && std::abs(moved - by) < kWhole) {
            slide.by = static_cast<int>(by);
            const auto k = static_cast<std::size_t>(slide.by);
            auto from = std::size_t{0};
            const auto kept = static_cast<std::size_t>(w - slide.by);
            // A column from the newest poll drawn on may hold a poll come
            // since, or have come to hold its last one's value.
            while (from < kept && edges.at(from) < m_drawn.endPoll &&
                   edges.at(from) == m_drawn.edges.at(from + k) &&
                   edges.at(from + 1) == m_drawn.edges.at(from + k + 1))
                ++from;
            slide.from = static_cast<int>(from);
        }
    }
    m_drawn = Drawn{.end = m_timeline.end(),
                    .length = m_timeline.length(),
                    .width = w,
                    .height = height(),
                    .endPoll = m_timeline.source().endPoll(),
                    .edges = edges};
    return slide;
}

void TimelineTrack::scrollLeft(QImage& image, int columns)
{
    if (columns <= 0 || columns >= image.width())
        return;
    const auto bytesPerPixel = static_cast<std::size_t>(image.depth() / 8);
    const std::size_t shift = static_cast<std::size_t>(columns) * bytesPerPixel;
    const std::size_t kept = static_cast<std::size_t>(image.width() - columns) * bytesPerPixel;
    for (int y = 0; y < image.height(); ++y) {
        std::uint8_t* line = image.scanLine(y);
        std::memmove(line, line + shift, kept);
    }
}

void TimelineTrack::shadeRunOff(QPainter& painter) const
{
    const auto spans = m_timeline.marks().runOffSpans(m_timeline.begin(), m_timeline.end());
    for (const RunOffSpan& span : spans) {
        const auto from = static_cast<int>(std::floor(m_timeline.xOf(span.from, width())));
        const auto to = static_cast<int>(std::ceil(m_timeline.xOf(span.to, width())));
        painter.fillRect(from, 0, std::max(to - from, 1), height(), track_colours::kRunOff);
    }
}

void TimelineTrack::drawCursors(QPainter& painter) const
{
    const HistorySource& source = m_timeline.source();
    const HistoryCursors& cursors = m_timeline.cursors();
    const auto line = [&](std::optional<std::uint64_t> poll, const QColor& colour) {
        if (!poll || *poll < source.firstPoll() || *poll >= source.endPoll())
            return;
        const auto x =
            static_cast<int>(std::floor(m_timeline.xOf(source.poll(*poll).started(), width())));
        if (x >= 0 && x < width())
            painter.fillRect(x, 0, 1, height(), colour);
    };
    line(cursors.a(), track_colours::kCursorA);
    line(cursors.b(), track_colours::kCursorB);
    line(cursors.shown(), track_colours::kTimeCursor);
}

void TimelineTrack::wheelEvent(QWheelEvent* event)
{
    const double steps = event->angleDelta().y() / kWheelNotch;
    if (steps == 0.0) {
        event->ignore();
        return;
    }
    m_timeline.zoom(steps, event->position().x() / std::max(width(), 1));
    event->accept();
}

void TimelineTrack::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_pressedAt = event->position().x();
    m_dragged = 0.0;
    m_panning = false;
}

void TimelineTrack::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressedAt)
        return;
    const double moved = event->position().x() - *m_pressedAt;
    if (!m_panning && std::abs(moved) < kDragFrom)
        return;
    m_panning = true;
    // Dragged right, the past comes into view.
    m_timeline.pan(-(moved - m_dragged) / std::max(width(), 1));
    m_dragged = moved;
}

void TimelineTrack::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_pressedAt) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    if (!m_panning)
        click(*event);
    m_pressedAt.reset();
    m_panning = false;
}

void TimelineTrack::click(QMouseEvent& event)
{
    const auto poll = m_timeline.pollAt(event.position().x(), width());
    if (!poll)
        return;
    HistoryCursors& cursors = m_timeline.cursors();
    if (event.modifiers().testFlag(Qt::ShiftModifier))
        cursors.setA(*poll);
    else if (event.modifiers().testFlag(Qt::ControlModifier))
        cursors.setB(*poll);
    else
        cursors.show(*poll);
}

} // namespace pexa
