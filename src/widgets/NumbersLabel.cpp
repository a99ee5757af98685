// SPDX-License-Identifier: MIT
#include "widgets/NumbersLabel.h"

#include "widgets/Elision.h"
#include "widgets/ParentBackdrop.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>

namespace pexa {

NumbersLabel::NumbersLabel(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    // A new text repaints the label alone, not its parent (and the parent's
    // parent) beneath it.
    new ParentBackdrop(*this);
}

void NumbersLabel::setTextInGrowingRoom(const QString& text)
{
    setText(text);
    QString shape = text;
    std::replace_if(
        shape.begin(), shape.end(), [](QChar c) { return c.isDigit(); }, u'0');
    if (shape == m_shapeSized)
        return;
    m_shapeSized = shape;
    const QSize needed = sizeHint();
    if (needed.width() <= m_roomWanted.width() && needed.height() == m_roomWanted.height())
        return;
    const int room = fontMetrics().horizontalAdvance(QStringLiteral("000"));
    m_roomWanted = {needed.width() + room, needed.height()};
    takeRoom();
    emit roomWantedChanged();
}

void NumbersLabel::setWidthAllowed(int width)
{
    m_widthAllowed = width;
    takeRoom();
}

void NumbersLabel::takeRoom()
{
    if (!m_roomWanted.isValid())
        return; // no text has been shown yet
    setFixedSize(std::min(m_roomWanted.width(), m_widthAllowed), m_roomWanted.height());
}

bool NumbersLabel::event(QEvent* event)
{
    return showWholeTextTip(*this, *event) || QLabel::event(event);
}

void NumbersLabel::paintEvent(QPaintEvent* event)
{
    const QString shown = text();
    if (textFormat() != Qt::PlainText || wordWrap() || frameWidth() > 0 || indent() > 0 ||
        margin() > 0 || buddy() != nullptr || shown.contains(u'\n')) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    // The runs' width is the text's advance (see TextRuns), without laying
    // the whole text out again at every paint.
    if (qRound(m_runs.width(shown, painter.font())) > contentsRect().width()) {
        // Narrowed by its layout: the rare case, drawn the plain way.
        painter.end();
        drawElided(*this, Qt::ElideRight);
        return;
    }
    QStyleOption option;
    option.initFrom(this);
    painter.setPen(option.palette.color(foregroundRole()));
    m_runs.draw(painter, contentsRect(), QStyle::visualAlignment(layoutDirection(), alignment()),
                shown);
}

} // namespace pexa
