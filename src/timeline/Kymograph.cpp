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

// The middle poll of the column that has a whole frame, looking outward
// from the middle a few polls at most; in a column between two polls, the
// earlier one's.
std::optional<std::uint64_t> Kymograph::pollOfColumn(std::size_t column) const
{
    constexpr std::uint64_t kLookAround = 4;
    const auto& edges = timeline().columns(width());
    const std::uint64_t first = edges.at(column);
    const std::uint64_t end = edges.at(column + 1);
    if (first == end) {
        const auto held = timeline().heldIn(column, width());
        if (held && timeline().source().poll(*held).frame().size() == frame::kSize)
            return held;
        return std::nullopt;
    }
    const std::uint64_t middle = first + ((end - first) / 2);
    for (std::uint64_t k = 0; k <= kLookAround; ++k) {
        for (const std::uint64_t poll : {middle + k, middle - k}) {
            if (poll >= first && poll < end &&
                timeline().source().poll(poll).frame().size() == frame::kSize)
                return poll;
        }
    }
    return std::nullopt;
}

std::optional<std::uint64_t> Kymograph::shownAt(std::chrono::steady_clock::time_point at) const
{
    const auto x = static_cast<int>(std::floor(timeline().xOf(at, width())));
    if (x < 0 || x >= width())
        return std::nullopt;
    return pollOfColumn(static_cast<std::size_t>(x));
}

void Kymograph::drawTrack(QPainter& painter)
{
    if (width() <= 0)
        return;
    if (m_strip.width() != width())
        m_strip = QImage(width(), kLines, QImage::Format_Grayscale8);
    const frame::Slice slice = timeline().slice();
    for (int x = 0; x < width(); ++x) {
        const auto poll = pollOfColumn(static_cast<std::size_t>(x));
        frame::SliceSamples samples{};
        if (poll) {
            const auto whole = timeline().source().poll(*poll).frame();
            samples = frame::samplesOf(slice, whole.first<frame::kSize>());
        }
        for (int k = 0; k < kLines; ++k)
            m_strip.scanLine(k)[x] =
                poll ? frame_grey::pixelOf(samples.at(static_cast<std::size_t>(k))) : kNoFrame;
    }
    painter.drawImage(rect(), m_strip);
}

} // namespace pexa
