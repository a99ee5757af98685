// SPDX-License-Identifier: MIT
#include "timeline/TimeAxisBar.h"

#include "timeline/Timeline.h"
#include "timeline/TrackColours.h"

#include <QDateTime>
#include <QPainter>
#include <QTimeZone>

#include <array>
#include <chrono>
#include <cmath>
#include <optional>

namespace pexa {

namespace {
using std::chrono::milliseconds;

// The steps between ticks, the least first; the least that leaves room for
// a label is taken.
constexpr auto kSteps = std::to_array<std::int64_t>({
    10,        20,        50,         100,        200,        500,       // ms
    1'000,     2'000,     5'000,      10'000,     15'000,     30'000,    // s
    60'000,    120'000,   300'000,    600'000,    900'000,    1'800'000, // min
    3'600'000, 7'200'000, 10'800'000, 21'600'000, 43'200'000, 86'400'000,
});
constexpr int kPadding = 4;
constexpr std::int64_t kMsPerSecond = 1000;
constexpr int kTickLength = 4;

// The wall clock less the monotonic one, as the held poll nearest at gives
// it; nothing when no poll is held.
std::optional<std::chrono::microseconds> wallOffset(const HistorySource& source,
                                                    std::chrono::steady_clock::time_point at)
{
    if (source.firstPoll() == source.endPoll())
        return std::nullopt;
    const std::uint64_t near = std::min(source.firstPollFrom(at), source.endPoll() - 1);
    const HeldPoll& poll = source.poll(near);
    return std::chrono::microseconds(poll.wallUs - poll.startedUs);
}
} // namespace

TimeAxisBar::TimeAxisBar(Timeline& timeline, QWidget* parent) : TimelineTrack(timeline, parent)
{
    setAccessibleName(tr("Time axis"));
    setAccessibleDescription(tr("The time of day of the polls above, where it is known"));
}

QSize TimeAxisBar::sizeHint() const
{
    return minimumSizeHint();
}

QSize TimeAxisBar::minimumSizeHint() const
{
    return {fontMetrics().horizontalAdvance(QStringLiteral("00:00:00.000")),
            fontMetrics().height() + kTickLength + kPadding};
}

std::vector<TimeAxisBar::Tick> TimeAxisBar::ticks() const
{
    const Timeline& t = timeline();
    const auto offset = wallOffset(
        t.source(), t.begin() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                    t.length() / 2));
    const QString widest = QStringLiteral("00:00:00.000");
    const double room = fontMetrics().horizontalAdvance(widest) + (3.0 * kPadding);
    const double lengthMs = t.length().count() * kMsPerSecond;
    std::int64_t step = kSteps.back();
    for (const std::int64_t candidate : kSteps) {
        if (static_cast<double>(candidate) / lengthMs * width() >= room) {
            step = candidate;
            break;
        }
    }
    // Ticks on round times of the local wall clock, or of the seconds
    // before the end.
    const auto toMs = [](auto d) { return std::chrono::duration_cast<milliseconds>(d).count(); };
    const std::int64_t endMs = toMs(t.end().time_since_epoch());
    const std::int64_t beginMs = endMs - static_cast<std::int64_t>(lengthMs);
    std::int64_t shift = 0; // added to monotonic ms to give the labelled ms
    if (offset) {
        shift = toMs(*offset);
        const auto wallMiddle = QDateTime::fromMSecsSinceEpoch(endMs + shift);
        shift += static_cast<std::int64_t>(wallMiddle.offsetFromUtc()) * kMsPerSecond;
    } else {
        shift = -endMs;
    }
    std::vector<Tick> ticks;
    const auto firstLabel = static_cast<std::int64_t>(
        std::ceil(static_cast<double>(beginMs + shift) / static_cast<double>(step)));
    for (std::int64_t k = firstLabel;; ++k) {
        const std::int64_t labelMs = k * step;
        const std::int64_t atMs = labelMs - shift;
        if (atMs > endMs)
            break;
        const double x = static_cast<double>(atMs - beginMs) / lengthMs * width();
        QString label;
        if (offset) {
            const auto local = QDateTime::fromMSecsSinceEpoch(labelMs, QTimeZone::utc()).time();
            label = local.toString(step < kMsPerSecond ? QStringLiteral("HH:mm:ss.zzz")
                                                       : QStringLiteral("HH:mm:ss"));
        } else {
            label = tr("%1 s").arg(static_cast<double>(labelMs) / kMsPerSecond, 0, 'f',
                                   step < kMsPerSecond ? 2 : 0);
        }
        ticks.push_back({x, label});
    }
    return ticks;
}

QStringList TimeAxisBar::labels() const
{
    QStringList list;
    for (const Tick& tick : ticks())
        list << tick.label;
    return list;
}

void TimeAxisBar::drawTrack(QPainter& painter)
{
    painter.fillRect(rect(), track_colours::kBackground);
    shadeRunOff(painter);
    painter.setPen(track_colours::kLabel);
    for (const Tick& tick : ticks()) {
        const auto x = static_cast<int>(std::floor(tick.x));
        painter.fillRect(x, 0, 1, kTickLength, track_colours::kLabel);
        const int labelWidth = fontMetrics().horizontalAdvance(tick.label);
        const int left = std::clamp(x - (labelWidth / 2), 0, std::max(width() - labelWidth, 0));
        painter.drawText(QRect(left, kTickLength, labelWidth, height() - kTickLength),
                         Qt::AlignHCenter | Qt::AlignTop, tick.label);
    }
}

} // namespace pexa
