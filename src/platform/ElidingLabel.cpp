// SPDX-License-Identifier: MIT
#include "platform/ElidingLabel.h"

#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QTextDocument>
#include <QToolTip>

#include <algorithm>

namespace pexa {

namespace {
// Enough for a few characters on either side of the ellipsis.
constexpr int kFewestCharactersShown = 12;
} // namespace

void showWholeTextTip(QLabel& label, const QHelpEvent& event)
{
    // As rich text, so that a typed path is never taken for markup.
    QString tip = Qt::convertFromPlainText(label.text(), Qt::WhiteSpaceNoWrap);
    // The label's own tip becomes a paragraph of its own, and unlike the text above it may wrap.
    if (!label.toolTip().isEmpty())
        tip += Qt::convertFromPlainText(label.toolTip());
    QToolTip::showText(event.globalPos(), tip, &label, label.rect());
}

ElidingLabel::ElidingLabel(QWidget* parent) : QLabel(parent)
{
    // isElided() measures the characters of text() as they stand, which matches what is drawn only
    // while nothing is read as markup.
    setTextFormat(Qt::PlainText);
}

QSize ElidingLabel::minimumSizeHint() const
{
    const QSize whole = QLabel::minimumSizeHint();
    const int few = fontMetrics().averageCharWidth() * kFewestCharactersShown;
    // With an average character of 7 pixels and no margins, the width is at most 12 * 7 = 84; a
    // text needing only 50 still asks for 50.
    return {std::min(whole.width(), few + contentsMargins().left() + contentsMargins().right()),
            whole.height()};
}

bool ElidingLabel::isElided() const
{
    // A text exactly as wide as the room counts as whole.
    return fontMetrics().horizontalAdvance(text()) > contentsRect().width();
}

bool ElidingLabel::event(QEvent* event)
{
    // While the whole text is in view, QLabel shows its usual tip.
    if (event->type() != QEvent::ToolTip || !isElided())
        return QLabel::event(event);
    showWholeTextTip(*this, *static_cast<QHelpEvent*>(event));
    return true;
}

void ElidingLabel::paintEvent(QPaintEvent* event)
{
    if (!isElided()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    const QRect room = contentsRect();
    // Swaps left and right in a right-to-left layout, as QLabel does.
    const auto placed = static_cast<int>(QStyle::visualAlignment(layoutDirection(), alignment()));
    style()->drawItemText(&painter, room, placed, palette(), isEnabled(),
                          fontMetrics().elidedText(text(), Qt::ElideMiddle, room.width()),
                          foregroundRole());
}

} // namespace pexa
