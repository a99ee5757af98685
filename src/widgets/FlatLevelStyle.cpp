// SPDX-License-Identifier: MIT
#include "widgets/FlatLevelStyle.h"

#include <QPainter>

#include <QStyleOptionProgressBar>
#include <algorithm>
#include <cmath>

namespace pexa {

void FlatLevelStyle::drawControl(ControlElement element, const QStyleOption* option,
                                 QPainter* painter, const QWidget* widget) const
{
    const auto* bar = qstyleoption_cast<const QStyleOptionProgressBar*>(option);
    if (element != CE_ProgressBar || !bar) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    const QRect groove = bar->rect;
    const QPalette& palette = bar->palette;
    painter->fillRect(groove, palette.base());
    const double span = static_cast<double>(bar->maximum) - bar->minimum;
    const double filled = span > 0 ? (static_cast<double>(bar->progress) - bar->minimum) / span : 0;
    const QRect inside = groove.adjusted(1, 1, -1, -1);
    const int width = static_cast<int>(std::lround(inside.width() * std::clamp(filled, 0.0, 1.0)));
    painter->fillRect(QRect(inside.topLeft(), QSize(width, inside.height())), palette.highlight());
    // The frame as four strips: stroking a rectangle with a pen costs more
    // than the rest of the level together.
    const QColor frame = palette.color(QPalette::Mid);
    painter->fillRect(QRect(groove.left(), groove.top(), groove.width(), 1), frame);
    painter->fillRect(QRect(groove.left(), groove.bottom(), groove.width(), 1), frame);
    painter->fillRect(QRect(groove.left(), groove.top(), 1, groove.height()), frame);
    painter->fillRect(QRect(groove.right(), groove.top(), 1, groove.height()), frame);
    if (bar->textVisible) {
        painter->setPen(palette.color(QPalette::Text));
        m_valueRuns.draw(*painter, groove, Qt::AlignCenter, bar->text);
    }
}

} // namespace pexa
