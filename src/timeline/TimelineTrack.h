// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

#include <optional>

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

    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void drawCursors(QPainter& painter) const;
    void click(QMouseEvent& event);

    Timeline& m_timeline;
    // Where a press began and how far its drag has panned.
    std::optional<double> m_pressedAt;
    double m_dragged = 0.0;
    bool m_panning = false;
};

} // namespace pexa
