// SPDX-License-Identifier: MIT
#pragma once

#include "core/sinks/Sinks.h"
#include "protocol/FrameLayout.h"

#include <QImage>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

class QPainter;

namespace pexa {

class Button;

// Shows the latest frame three ways: a 16 x 16 grey image of 14-unit tiles, a
// small copy of 4-unit tiles, and the profile of row 8 inside an outlined box.
// Drawing uses the view's own y-up coordinates, origin at the lower-left
// corner. Main thread only.
class PexaView : public QWidget, public FrameSink
{
    Q_OBJECT

public:
    // The minimum the drawing needs: the profile can rise to y 269.
    static constexpr QSize kDrawingSize{312, 272};
    // Units a side of one tile of the large image.
    static constexpr int kLargeTileSize = 14;

    // Logs "init ---------->". The buffer is made by start().
    explicit PexaView(QWidget* parent = nullptr);

    // Flip buttons, connected when the window is built; read on every draw.
    Button* flipXButton = nullptr;
    Button* flipYButton = nullptr;

    // Starts with 300 zero bytes, so the view is all black until a frame.
    void start();

    // Copies the frame (256 bytes) and marks the whole view for repainting;
    // any number of calls before the next paint give one redraw.
    void showFrame(std::span<const std::uint8_t> frame) override;

    // Draws the whole view into painter, which covers the view's rectangle.
    void draw(QPainter& painter);

    const std::vector<std::uint8_t>& samples() const { return m_samples; }
    // The last whole frame, or nothing before the first one.
    std::span<const std::uint8_t> lastFrame() const;
    // The flip buttons' states now.
    frame_layout::Flips flips() const;

    QSize sizeHint() const override { return kDrawingSize; }
    QSize minimumSizeHint() const override { return kDrawingSize; }

signals:
    // After showFrame() has taken a frame.
    void frameShown();

protected:
    // Hovering over the large image names the sample under the pointer.
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // The sample tool tip last shown, so that a new frame can update it.
    struct ShownToolTip
    {
        frame_layout::Tile tile;
        QPoint globalPos;
        QString text;
    };

    void showToolTip(frame_layout::Tile tile, QPoint globalPos);
    std::optional<frame_layout::Tile> largeTileAt(QPoint point) const;
    QRect largeTileRect(frame_layout::Tile tile) const;
    QString sampleToolTip(frame_layout::Tile tile) const;

    std::vector<std::uint8_t> m_samples;
    std::optional<ShownToolTip> m_toolTip;
    // The two pictures' images, kept from one redraw to the next.
    QImage m_largePicture;
    QImage m_smallPicture;
};

} // namespace pexa
