// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

class QImage;

class QPainter;

namespace pexa {

class Timeline;

// A strip of the history pane on the shared time axis: the wheel zooms about
// the pointer, a drag pans, a click puts the time cursor at the poll under
// the pointer (Shift: cursor A, Ctrl: cursor B). Draws what it shows, then
// the three cursors as vertical lines across it.
class TimelineTrack : public QWidget
{
    Q_OBJECT

public:
    explicit TimelineTrack(Timeline& timeline, QWidget* parent = nullptr);

protected:
    Timeline& timeline() const { return m_timeline; }
    virtual void drawTrack(QPainter& painter) = 0;
    // Where Run was off: the polls there came from Poll once, and a silence
    // is no gap. Over the marks and the axis, not over what the device sent.
    void shadeRunOff(QPainter& painter) const;

    // How the columns in view moved since the last call: slid left by
    // `by` whole columns, and from column `from` on holding other polls than
    // the column `by` to its right did (width() when none). Anything else
    // (zoom, pan, resize, or a look not the same) gives {0, 0}: draw whole.
    struct Slide
    {
        int by = 0;
        int from = 0;
    };
    Slide slideSinceLastDraw(bool sameLook);
    // Moves an image's pixels left by columns, for a slide's.
    static void scrollLeft(QImage& image, int columns);

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void drawCursors(QPainter& painter) const;
    void click(QMouseEvent& event);

    Timeline& m_timeline;
    // What the columns were at the last slideSinceLastDraw().
    struct Drawn
    {
        std::chrono::steady_clock::time_point end;
        std::chrono::duration<double> length{};
        int width = -1;
        int height = -1;
        std::uint64_t endPoll = 0;
        std::vector<std::uint64_t> edges;
    };
    Drawn m_drawn;
    // Where a press began and how far its drag has panned.
    std::optional<double> m_pressedAt;
    double m_dragged = 0.0;
    bool m_panning = false;
};

} // namespace pexa
