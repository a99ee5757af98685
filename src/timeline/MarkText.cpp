// SPDX-License-Identifier: MIT
#include "timeline/MarkText.h"

#include "text/PrintableText.h"

#include <QCoreApplication>
#include <QDateTime>

namespace pexa::timeline {

QString markKindText(HistoryMark::Kind kind)
{
    using Kind = HistoryMark::Kind;
    switch (kind) {
    case Kind::ShortFrame:
        return QCoreApplication::translate("HistoryMark", "short frame");
    case Kind::TimedOutRead:
        return QCoreApplication::translate("HistoryMark", "timed-out read");
    case Kind::LostRead:
        return QCoreApplication::translate("HistoryMark", "lost read");
    case Kind::OutOfStep:
        return QCoreApplication::translate("HistoryMark", "out of step");
    case Kind::HungUp:
        return QCoreApplication::translate("HistoryMark", "hang-up");
    case Kind::Reopened:
        return QCoreApplication::translate("HistoryMark", "reopened");
    case Kind::OpenFailed:
        return QCoreApplication::translate("HistoryMark", "could not open");
    case Kind::Gap:
        return QCoreApplication::translate("HistoryMark", "gap");
    }
    return {};
}

QString wallTimeText(std::chrono::system_clock::time_point at)
{
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
    return QDateTime::fromMSecsSinceEpoch(millis).toString(QStringLiteral("HH:mm:ss.zzz"));
}

QString markDetailText(const HistoryMark& mark)
{
    return QString::fromStdString(text::printable(mark.detail));
}

QString markTip(const HistoryMark& mark)
{
    const QString detail = markDetailText(mark);
    if (detail.isEmpty()) {
        return QCoreApplication::translate("HistoryMark", "%1 · %2")
            .arg(markKindText(mark.kind), wallTimeText(mark.wallAt));
    }
    return QCoreApplication::translate("HistoryMark", "%1: %2 · %3")
        .arg(markKindText(mark.kind), detail, wallTimeText(mark.wallAt));
}

} // namespace pexa::timeline
