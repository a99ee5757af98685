// SPDX-License-Identifier: MIT
#include "view/PexaView.h"

#include "log/Log.h"
#include "protocol/Frame.h"
#include "view/FrameGrey.h"
#include "widgets/AccessibleFactory.h"
#include "widgets/Controls.h"

#include <QAccessibleWidget>
#include <QHelpEvent>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <algorithm>
#include <array>
#include <cstring>

namespace pexa {

using frame_grey::grey;
using frame_layout::displayed;
using frame_layout::kSide;

namespace {
constexpr int kLargeTile = PexaView::kLargeTileSize;
constexpr QPoint kLargeOrigin{1, 1};
constexpr int kSmallTile = 4;
constexpr QPoint kSmallOrigin{243, 141};
constexpr QRect kProfileBox{236, 70, 75, 50};
constexpr double kProfileStep = 5.0;
constexpr int kProfileRow = 8;
constexpr std::size_t kStartBufferSize = 300;
constexpr double kBackgroundGrey = 0.2;
constexpr double kProfileBoxGrey = 0.4;
const QColor kProfileColour = QColor::fromRgbF(0.4F, 0.6F, 1.0F, 1.0F);

// A frame's samples as displayed, top row first.
using Picture = std::array<std::array<QRgb, kSide>, kSide>;

bool isOn(const Button* button)
{
    return button != nullptr && button->isOn();
}

// The picture at the given tile size, a tile per sample, into image (made
// once, then reused). Each line of tiles is filled once and copied to the
// lines below it: far cheaper than a fillRect() a tile.
const QImage& tiledPicture(const Picture& picture, int tile, QImage& image)
{
    if (image.width() != kSide * tile)
        image = QImage(kSide * tile, kSide * tile, QImage::Format_RGB32);
    const auto lineBytes = static_cast<std::size_t>(kSide * tile) * sizeof(QRgb);
    for (int row = 0; row < kSide; ++row) {
        auto* first = reinterpret_cast<QRgb*>(image.scanLine(row * tile));
        for (int column = 0; column < kSide; ++column)
            std::fill_n(first + static_cast<std::ptrdiff_t>(column) * tile, tile,
                        picture[row][column]);
        for (int k = 1; k < tile; ++k)
            std::memcpy(image.scanLine(row * tile + k), first, lineBytes);
    }
    return image;
}

// Where image goes on the device with its lower-left corner at origin.
QRect deviceRect(const QPainter& painter, const QPoint& origin, const QImage& image)
{
    return painter.transform().mapRect(QRect(origin, image.size()));
}

// Draws image with its lower-left corner at origin and its first line on
// top. A plain copy to the device: drawn through the y-up transform, the
// image would be turned over on a slow path.
void drawUpright(QPainter& painter, const QPoint& origin, const QImage& image)
{
    const QRect target = deviceRect(painter, origin, image);
    painter.save();
    painter.resetTransform();
    painter.drawImage(target.topLeft(), image);
    painter.restore();
}

// Fills the view's background, leaving out the opaque images drawn over it:
// the same pixels for a third of the filling.
void fillBackground(QPainter& painter, const QRect& view, const QRegion& covered,
                    const QColor& colour)
{
    painter.save();
    painter.resetTransform();
    for (const QRect& part : QRegion(view) - covered)
        painter.fillRect(part, colour);
    painter.restore();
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

// A screen reader meets the view as the picture it is, not as an empty
// filler; its name and description are the window's to give.
class PexaViewAccessible : public QAccessibleWidget
{
public:
    explicit PexaViewAccessible(PexaView* view) : QAccessibleWidget(view, QAccessible::Graphic) {}
};
} // namespace

PexaView::PexaView(QWidget* parent) : QWidget(parent)
{
    useAccessible<PexaView, PexaViewAccessible>();
    setMinimumSize(kDrawingSize);
    // Every redraw covers the whole view: nothing beneath it needs painting.
    setAttribute(Qt::WA_OpaquePaintEvent);
    logLine("init ---------->");
}

void PexaView::start()
{
    m_samples.assign(kStartBufferSize, 0);
}

void PexaView::showFrame(std::span<const std::uint8_t> frame)
{
    m_samples.assign(frame.begin(), frame.end());
    update();
    // The value under the pointer follows the frames while polling runs.
    // Only while our tip is the one up: the operator may have moved on.
    if (m_toolTip && QToolTip::isVisible() && QToolTip::text() == m_toolTip->text)
        showToolTip(m_toolTip->tile, m_toolTip->globalPos);
    emit frameShown();
}

std::span<const std::uint8_t> PexaView::lastFrame() const
{
    // Until the first frame the buffer holds its 300 start-up zeros.
    if (m_samples.size() != frame::kSize)
        return {};
    return m_samples;
}

frame_layout::Flips PexaView::flips() const
{
    return {.x = isOn(flipXButton), .y = isOn(flipYButton)};
}

bool PexaView::event(QEvent* event)
{
    if (event->type() != QEvent::ToolTip)
        return QWidget::event(event);
    const auto* help = static_cast<QHelpEvent*>(event);
    const auto tile = largeTileAt(help->pos());
    if (!tile) {
        m_toolTip.reset();
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    showToolTip(*tile, help->globalPos());
    return true;
}

void PexaView::showToolTip(frame_layout::Tile tile, QPoint globalPos)
{
    m_toolTip = ShownToolTip{.tile = tile, .globalPos = globalPos, .text = sampleToolTip(tile)};
    // Bound to the tile, so the tip goes when the pointer leaves it and the
    // next tile's comes up.
    QToolTip::showText(globalPos, m_toolTip->text, this, largeTileRect(tile));
}

// point is in widget coordinates, y down; the drawing's y runs up from the
// bottom row.
std::optional<frame_layout::Tile> PexaView::largeTileAt(QPoint point) const
{
    const int x = point.x() - kLargeOrigin.x();
    const int y = height() - 1 - point.y() - kLargeOrigin.y();
    constexpr int kExtent = kSide * kLargeTile;
    if (x < 0 || y < 0 || x >= kExtent || y >= kExtent)
        return std::nullopt;
    return frame_layout::Tile{.column = x / kLargeTile, .row = y / kLargeTile};
}

QRect PexaView::largeTileRect(frame_layout::Tile tile) const
{
    const int left = kLargeOrigin.x() + kLargeTile * tile.column;
    const int bottom = kLargeOrigin.y() + kLargeTile * tile.row;
    return {left, height() - bottom - kLargeTile, kLargeTile, kLargeTile};
}

QString PexaView::sampleToolTip(frame_layout::Tile tile) const
{
    const int sample = frame_layout::sampleShownAt(tile, flips());
    const auto frame = lastFrame();
    const QString value = frame.empty()
                              ? tr("no frame yet")
                              : tr("value %1").arg(frame[static_cast<std::size_t>(sample)]);
    return tr("sample %1 · column %2 from the left, row %3 from the bottom · %4")
        .arg(sample)
        .arg(tile.column)
        .arg(tile.row)
        .arg(value);
}

void PexaView::paintEvent(QPaintEvent* /*event*/)
{
    // The whole view, whatever part was asked for.
    QPainter painter(this);
    draw(painter);
}

void PexaView::draw(QPainter& painter)
{
    // The picture as displayed, top row first, and the profile of row 8.
    Picture picture{};
    QPainterPath profile;
    const std::size_t drawable = std::min(m_samples.size(), frame::kSize);
    std::size_t n = 0;
    for (int c = 0; c < kSide; ++c) {
        for (int r = 0; r < kSide; ++r, ++n) {
            const float level = n < drawable ? frame_grey::levelOf(m_samples[n]) : 0.0F;
            const int pc = displayed(c, isOn(flipXButton));
            const int pr = displayed(r, isOn(flipYButton));
            picture[kSide - 1 - pr][pc] = grey(level).rgb();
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

    painter.save();
    // Unsmoothed throughout: tiles meet without seams, scaled images stay
    // sharp and the profile keeps its exact colour.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    // y up from the lower-left corner.
    painter.translate(0, height());
    painter.scale(1, -1);

    const QImage& large = tiledPicture(picture, kLargeTile, m_largePicture);
    const QImage& small = tiledPicture(picture, kSmallTile, m_smallPicture);
    fillBackground(painter, painter.transform().mapRect(rect()),
                   QRegion(deviceRect(painter, kLargeOrigin, large)) +
                       deviceRect(painter, kSmallOrigin, small),
                   grey(kBackgroundGrey));
    logLine("CHAR->>> %d", static_cast<int>(m_samples.size()));
    drawUpright(painter, kLargeOrigin, large);
    drawUpright(painter, kSmallOrigin, small);
    frameRect(painter, kProfileBox, grey(kProfileBoxGrey));
    painter.strokePath(profile, QPen(kProfileColour, 1.0));
    painter.restore();
}

} // namespace pexa
