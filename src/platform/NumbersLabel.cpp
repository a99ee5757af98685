// SPDX-License-Identifier: MIT
#include "platform/NumbersLabel.h"

#include "platform/ParentBackdrop.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOption>

namespace pexa {

NumbersLabel::NumbersLabel(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    // A new text repaints the label alone, not its parent (and the parent's
    // parent) beneath it.
    new ParentBackdrop(*this);
}

void NumbersLabel::paintEvent(QPaintEvent* event)
{
    const QString shown = text();
    if (textFormat() != Qt::PlainText || wordWrap() || frameWidth() > 0 || indent() > 0 ||
        margin() > 0 || buddy() != nullptr || shown.contains(u'\n')) {
        QLabel::paintEvent(event);
        return;
    }
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    painter.setPen(option.palette.color(foregroundRole()));
    m_runs.draw(painter, contentsRect(), QStyle::visualAlignment(layoutDirection(), alignment()),
                shown);
}

} // namespace pexa
