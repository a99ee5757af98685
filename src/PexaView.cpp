/*
 * Draws a 16 by 16 frame twice, as a large and a small grey image, with a boxed line that profiles
 * one of its rows. addValue() copies a frame into ArrayData and asks for a repaint; Qt then calls
 * paintEvent(), and drawRect() builds the whole picture from that copy. The flip buttons are read
 * while drawing, so they change where a tile lands and never the stored bytes. Bytes missing from
 * a short buffer are drawn as black.
 */
#include "PexaView.h"

#include "platform/Controls.h"
#include "platform/Log.h"
#include "serial/DeviceProtocol.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace pexa {

namespace {
constexpr int kLargeTile = 14;
constexpr QPoint kLargeOrigin{1, 1};
constexpr int kSmallTile = 4;
constexpr QPoint kSmallOrigin{243, 141};
constexpr QRect kProfileBox{236, 70, 75, 50};
// Fifteen steps of 5 span the box's width of 75: column 0 lies at x = 236 and column 15 at x =
// 311.
constexpr double kProfileStep = 5.0;
constexpr int kProfileRow = 8;
constexpr std::size_t kStartBufferSize = 300;

QColor grey(double level)
{
    const double g = std::clamp(level, 0.0, 1.0);
    return QColor::fromRgbF(static_cast<float>(g), static_cast<float>(g), static_cast<float>(g),
                            1.0f);
}

// Displayed index of column or row k for a flip button's state s.
int displayed(int k, int state)
{
    // State 0 gives k and state 1 gives 15 - k: for k = 3 that is 3, or 9 + 3 = 12.
    return (15 - 2 * k) * state + k;
}

int stateOf(const Button* button)
{
    return button ? button->state() : 0;
}

// An outline one unit wide lying inside rect, as four filled strips so its
// edges fall on whole pixels.
void frameRect(QPainter& painter, const QRect& rect, const QColor& colour)
{
    painter.fillRect(QRect(rect.left(), rect.top(), rect.width(), 1), colour);
    painter.fillRect(QRect(rect.left(), rect.top() + rect.height() - 1, rect.width(), 1), colour);
    painter.fillRect(QRect(rect.left(), rect.top(), 1, rect.height()), colour);
    painter.fillRect(QRect(rect.left() + rect.width() - 1, rect.top(), 1, rect.height()), colour);
}
} // namespace

PexaView::PexaView(QWidget* parent) : QWidget(parent)
{
    setMinimumSize(kDrawingSize);
    logLine("init ---------->");
}

void PexaView::awakeFromNib()
{
    ArrayData.assign(kStartBufferSize, 0);
}

void PexaView::addValue(std::span<const std::uint8_t> frame)
{
    // The view keeps its own copy, so the caller may clear its buffer as soon as this returns, as
    // AppController::dump() does.
    ArrayData.assign(frame.begin(), frame.end());
    update();
}

void PexaView::paintEvent(QPaintEvent*)
{
    // The whole view, whatever part was asked for.
    QPainter painter(this);
    drawRect(painter);
}

void PexaView::drawRect(QPainter& painter)
{
    QPainterPath profile;
    painter.save();
    // Unsmoothed throughout: tiles meet without seams and the profile keeps
    // its exact colour.
    painter.setRenderHint(QPainter::Antialiasing, false);
    // y up from the lower-left corner.
    painter.translate(0, height());
    painter.scale(1, -1);

    painter.fillRect(rect(), grey(0.2));
    logLine("CHAR->>> %d", static_cast<int>(ArrayData.size()));

    const std::size_t drawable = std::min(ArrayData.size(), protocol::kFrameSize);
    std::size_t n = 0;
    // The bytes come column by column: n equals 16 * c + r, so column 2, row 8 is byte 40.
    for (int c = 0; c < 16; ++c) {
        for (int r = 0; r < 16; ++r, ++n) {
            // A byte of 32 gives 0.5, and 64 or more gives full white, because grey() clamps. The
            // level itself is not clamped, and the profile uses it as it is.
            const float level = n < drawable ? static_cast<float>(ArrayData[n]) / 64.0f : 0.0f;
            const int pc = displayed(c, stateOf(butFlipx));
            const int pr = displayed(r, stateOf(butFlipy));
            const QColor colour = grey(level);
            painter.fillRect(QRect(kLargeOrigin.x() + kLargeTile * pc,
                                   kLargeOrigin.y() + kLargeTile * pr, kLargeTile, kLargeTile),
                             colour);
            painter.fillRect(QRect(kSmallOrigin.x() + kSmallTile * pc,
                                   kSmallOrigin.y() + kSmallTile * pr, kSmallTile, kSmallTile),
                             colour);
            // The test is on the stored row, so a vertical flip does not change which row is
            // profiled, while a horizontal flip mirrors the line through pc. A level of 0.5 puts
            // its point at y = 70 + 25 = 95.
            if (r == kProfileRow) {
                const QPointF point(kProfileBox.left() + kProfileStep * pc,
                                    kProfileBox.top() + kProfileBox.height() * double(level));
                if (c == 0)
                    profile.moveTo(point);
                else
                    profile.lineTo(point);
            }
        }
    }

    frameRect(painter, kProfileBox, grey(0.4));
    painter.strokePath(profile, QPen(QColor::fromRgbF(0.4f, 0.6f, 1.0f, 1.0f), 1.0));
    painter.restore();
}

} // namespace pexa
