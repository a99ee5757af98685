// SPDX-License-Identifier: MIT
#include "timeline/MarksTrack.h"

#include "core/HistoryMarks.h"
#include "timeline/MarkText.h"
#include "timeline/Timeline.h"
#include "timeline/TrackColours.h"

#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextDocument>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace pexa {

namespace {
// A tip takes the marks this many pixels either side of the pointer.
constexpr int kTipReach = 3;
constexpr int kSymbolHalfWidth = 3;
constexpr std::size_t kMostWeighed = 16;
// A symbol stands on the middle of its pixel column.
constexpr double kColumnMiddle = 0.5;

// What a mark tells of, in the order a column shows the first of: a fault,
// then a change of the link, then a gap.
enum class Family : std::uint8_t
{
    Fault,
    Link,
    Gap,
};

Family familyOf(HistoryMark::Kind kind)
{
    using Kind = HistoryMark::Kind;
    switch (kind) {
    case Kind::ShortFrame:
    case Kind::TimedOutRead:
    case Kind::LostRead:
    case Kind::OutOfStep:
        return Family::Fault;
    case Kind::HungUp:
    case Kind::Reopened:
    case Kind::OpenFailed:
        return Family::Link;
    case Kind::Gap:
        return Family::Gap;
    }
    return Family::Fault;
}

int weightOf(HistoryMark::Kind kind)
{
    return static_cast<int>(familyOf(kind));
}

QColor colourOf(HistoryMark::Kind kind)
{
    switch (familyOf(kind)) {
    case Family::Fault:
        return track_colours::kFaultMark;
    case Family::Link:
        return track_colours::kLinkMark;
    case Family::Gap:
        return track_colours::kGapMark;
    }
    return track_colours::kFaultMark;
}
} // namespace

MarksTrack::MarksTrack(Timeline& timeline, QWidget* parent) : TimelineTrack(timeline, parent)
{
    setAccessibleName(tr("Marks"));
    setAccessibleDescription(tr("Faults, changes of the link and gaps along the time axis; [ "
                                "and ] go to the previous and the next"));
}

QSize MarksTrack::sizeHint() const
{
    return minimumSizeHint();
}

QSize MarksTrack::minimumSizeHint() const
{
    const int side = fontMetrics().height() / 2 + 2;
    return {side, side};
}

std::vector<const HistoryMark*> MarksTrack::marksNear(int x) const
{
    const Timeline& t = timeline();
    const auto marks =
        t.marks().within(t.timeAt(x - kTipReach, width()), t.timeAt(x + kTipReach + 1, width()));
    std::vector<const HistoryMark*> near;
    for (const HistoryMark& mark : marks)
        near.push_back(&mark);
    return near;
}

bool MarksTrack::event(QEvent* event)
{
    if (event->type() != QEvent::ToolTip)
        return TimelineTrack::event(event);
    const auto* help = static_cast<QHelpEvent*>(event);
    const std::vector<const HistoryMark*> near = marksNear(help->pos().x());
    if (near.empty()) {
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    QStringList tips;
    constexpr std::size_t kMostTips = 8;
    for (std::size_t i = 0; i < std::min(near.size(), kMostTips); ++i)
        tips << timeline::markTip(*near.at(i));
    if (near.size() > kMostTips)
        tips << tr("and %n more", nullptr, static_cast<int>(near.size() - kMostTips));
    // As rich text, so that a path in a mark is never taken for markup.
    QToolTip::showText(help->globalPos(), Qt::convertFromPlainText(tips.join(QLatin1Char('\n'))),
                       this, QRect(help->pos().x() - kTipReach, 0, (2 * kTipReach) + 1, height()));
    return true;
}

void MarksTrack::drawTrack(QPainter& painter)
{
    painter.fillRect(rect(), track_colours::kBackground);
    shadeRunOff(painter);
    const Timeline& t = timeline();
    const int bottom = height() - 1;
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    for (int x = 0; x < width(); ++x) {
        const auto marks = t.marks().within(t.timeAt(x, width()), t.timeAt(x + 1, width()));
        if (marks.empty())
            continue;
        // The weightiest of the first few: a column of a long span can hold
        // thousands.
        const auto weighed = marks.first(std::min(marks.size(), kMostWeighed));
        const auto shown = std::ranges::min_element(
            weighed, {}, [](const HistoryMark& mark) { return weightOf(mark.kind); });
        QPainterPath symbol;
        symbol.moveTo(x + kColumnMiddle, bottom);
        symbol.lineTo(x + kColumnMiddle - kSymbolHalfWidth, 1);
        symbol.lineTo(x + kColumnMiddle + kSymbolHalfWidth, 1);
        symbol.closeSubpath();
        painter.fillPath(symbol, colourOf(shown->kind));
    }
}

} // namespace pexa
