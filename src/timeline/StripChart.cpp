// SPDX-License-Identifier: MIT
#include "timeline/StripChart.h"

#include "core/HistoryCursors.h"
#include "timeline/Timeline.h"
#include "timeline/TrackColours.h"
#include "timeline/ValueScale.h"
#include "widgets/AccessibleFactory.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>
#include <QVariant>

#include <algorithm>
#include <cmath>

namespace pexa {

namespace {
constexpr int kMargin = 2;
constexpr int kMinimumHeight = 16;
constexpr int kPreferredHeight = 36;
constexpr int kPreferredWidth = 288;

// A screen reader reads the value at the time cursor, or the newest, as
// the chart's value: as text, and as a number on the value's range, which is
// what reaches it through the accessibility bus.
class StripChartAccessible : public QAccessibleWidget, public QAccessibleValueInterface
{
public:
    explicit StripChartAccessible(StripChart* chart) : QAccessibleWidget(chart, QAccessible::Chart)
    {
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return chart().readOut();
        return QAccessibleWidget::text(t);
    }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QVariant currentValue() const override
    {
        const auto value = chart().valueRead();
        return value ? QVariant(*value) : QVariant();
    }
    // The history is read, never written.
    void setCurrentValue(const QVariant& /*value*/) override {}
    QVariant maximumValue() const override { return value_scale::fullRange(chart().value()).max; }
    QVariant minimumValue() const override { return value_scale::fullRange(chart().value()).min; }
    QVariant minimumStepSize() const override { return 1; }

private:
    const StripChart& chart() const { return *static_cast<const StripChart*>(widget()); }
};
} // namespace

StripChart::StripChart(Timeline& timeline, protocol::DeviceValue value, QWidget* parent)
    : TimelineTrack(timeline, parent), m_value(value)
{
    useAccessible<StripChart, StripChartAccessible>();
    setAccessibleName(tr("History of %1").arg(value_scale::nameOf(value)));
    setAccessibleDescription(
        tr("%1 over time, each pixel column from its least to its greatest value")
            .arg(value_scale::nameOf(value)));
    connect(&timeline, &Timeline::changed, this, &StripChart::announceValue);
}

QSize StripChart::sizeHint() const
{
    return {kPreferredWidth, kPreferredHeight};
}

QSize StripChart::minimumSizeHint() const
{
    return {kMinimumHeight, kMinimumHeight};
}

std::optional<ValueRange> StripChart::drawnAt(std::chrono::steady_clock::time_point at) const
{
    const auto x = static_cast<int>(std::floor(timeline().xOf(at, width())));
    if (x < 0 || x >= width())
        return std::nullopt;
    const auto& edges = timeline().columns(width());
    const auto column = static_cast<std::size_t>(x);
    return timeline().source().range(m_value, edges.at(column), edges.at(column + 1));
}

ValueRange StripChart::scale() const
{
    const ValueRange full = value_scale::fullRange(m_value);
    if (!timeline().fitsSpan())
        return full;
    const auto& edges = timeline().columns(width());
    const auto span = timeline().source().range(m_value, edges.front(), edges.back());
    if (!span)
        return full;
    if (span->min == span->max)
        return {.min = span->min - 1, .max = span->max + 1};
    return *span;
}

std::optional<std::uint64_t> StripChart::pollRead() const
{
    const HistorySource& source = timeline().source();
    if (source.firstPoll() == source.endPoll())
        return std::nullopt;
    if (const auto shown = timeline().cursors().shown())
        return std::clamp(*shown, source.firstPoll(), source.endPoll() - 1);
    return source.endPoll() - 1;
}

std::optional<int> StripChart::valueRead() const
{
    const auto poll = pollRead();
    if (!poll)
        return std::nullopt;
    return timeline().source().poll(*poll).value(m_value);
}

QString StripChart::readOut() const
{
    if (!pollRead())
        return tr("no history");
    const auto value = valueRead();
    return value ? QString::number(*value) : tr("not read");
}

void StripChart::announceValue()
{
    if (!QAccessible::isActive())
        return;
    const auto value = valueRead();
    if (value == m_announced)
        return;
    m_announced = value;
    QAccessibleValueChangeEvent event(this, value ? QVariant(*value) : QVariant());
    QAccessible::updateAccessibility(&event);
}

std::optional<ValueRange> StripChart::rangeOf(const std::vector<std::uint64_t>& edges,
                                              std::size_t column,
                                              const std::optional<ValueRange>& previous) const
{
    const HistorySource& source = timeline().source();
    auto range = source.range(m_value, edges.at(column), edges.at(column + 1));
    // Between two polls close together, the trace holds the earlier one's
    // value; across a gap it stops.
    if (!range && previous) {
        if (const auto poll = timeline().heldIn(edges, column)) {
            if (const auto held = source.poll(*poll).value(m_value))
                range = ValueRange{.min = *held, .max = *held};
        }
    }
    return range;
}

void StripChart::drawColumn(QPainter& painter, int x, const std::optional<ValueRange>& range,
                            const std::optional<ValueRange>& previous) const
{
    painter.fillRect(x, 0, 1, height(), track_colours::kBackground);
    if (!range)
        return;
    const double span = m_drawnScale.max - m_drawnScale.min;
    const double drawable = std::max(height() - 1 - (2 * kMargin), 1);
    const auto yOf = [&](int value) {
        const double share = std::clamp((m_drawnScale.max - value) / span, 0.0, 1.0);
        return kMargin + static_cast<int>(std::lround(share * drawable));
    };
    int top = yOf(range->max);
    int bottom = yOf(range->min);
    if (previous) {
        top = std::min(top, yOf(previous->min));
        bottom = std::max(bottom, yOf(previous->max));
    }
    painter.fillRect(x, top, 1, bottom - top + 1, track_colours::kTrace);
}

void StripChart::drawTrack(QPainter& painter)
{
    const ValueRange bounds = scale();
    const bool sameLook = m_trace.size() == size() && bounds == m_drawnScale;
    const Slide slide = slideSinceLastDraw(sameLook);
    const auto& edges = timeline().columns(width());
    const auto columns = static_cast<std::size_t>(std::max(width(), 0));
    if (columns == 0 || height() <= 0)
        return;
    const bool whole = !sameLook || slide.from == 0 || m_ranges.size() != columns;
    if (whole) {
        m_trace = QImage(size(), QImage::Format_ARGB32_Premultiplied);
        m_ranges.assign(columns, std::nullopt);
        m_drawnScale = bounds;
    } else {
        scrollLeft(m_trace, slide.by);
        std::shift_left(m_ranges.begin(), m_ranges.end(), slide.by);
    }
    QPainter trace(&m_trace);
    std::size_t x = 0;
    if (!whole) {
        // The leftmost columns lost what lay left of them: redrawn until the
        // one left of a column shows what it did, from then on each is as
        // it was.
        const auto kept = std::min(static_cast<std::size_t>(slide.from), columns);
        std::optional<ValueRange> previous;
        std::optional<ValueRange> wasLeft;
        for (; x < kept; ++x) {
            if (x > 0 && previous == wasLeft)
                break;
            wasLeft = m_ranges.at(x);
            const auto range = rangeOf(edges, x, previous);
            drawColumn(trace, static_cast<int>(x), range, previous);
            m_ranges.at(x) = range;
            previous = range;
        }
        x = kept;
    }
    for (; x < columns; ++x) {
        const std::optional<ValueRange> left = x > 0 ? m_ranges.at(x - 1) : std::nullopt;
        const auto range = rangeOf(edges, x, left);
        drawColumn(trace, static_cast<int>(x), range, left);
        m_ranges.at(x) = range;
    }
    trace.end();
    painter.drawImage(0, 0, m_trace);
    painter.setPen(track_colours::kLabel);
    painter.drawText(rect().adjusted(4, 0, -4, 0), Qt::AlignLeft | Qt::AlignTop,
                     value_scale::nameOf(m_value));
}

} // namespace pexa
