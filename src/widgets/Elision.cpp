// SPDX-License-Identifier: MIT
#include "widgets/Elision.h"

#include <QHelpEvent>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QTextDocument>
#include <QToolTip>

namespace pexa {

namespace {
constexpr int kFewestCharactersShown = 12;
} // namespace

bool isElided(const QLabel& label)
{
    return label.fontMetrics().horizontalAdvance(label.text()) > label.contentsRect().width();
}

void drawShown(QLabel& label, const QString& shown)
{
    QPainter painter(&label);
    const auto placed =
        static_cast<int>(QStyle::visualAlignment(label.layoutDirection(), label.alignment()));
    label.style()->drawItemText(&painter, label.contentsRect(), placed, label.palette(),
                                label.isEnabled(), shown, label.foregroundRole());
}

void drawElided(QLabel& label, Qt::TextElideMode mode)
{
    drawShown(label,
              label.fontMetrics().elidedText(label.text(), mode, label.contentsRect().width()));
}

bool showWholeTextTip(QLabel& label, QEvent& event)
{
    if (event.type() != QEvent::ToolTip)
        return false;
    const bool elided = isElided(label);
    if (!elided && label.toolTip().isEmpty())
        return false;
    // As rich text, so that a typed path, in the text or in a tip that names
    // it, is never taken for markup.
    QString tip = elided ? Qt::convertFromPlainText(label.text(), Qt::WhiteSpaceNoWrap) : QString();
    if (!label.toolTip().isEmpty())
        tip += Qt::convertFromPlainText(label.toolTip());
    QToolTip::showText(static_cast<QHelpEvent&>(event).globalPos(), tip, &label, label.rect());
    return true;
}

int fewCharactersWidth(const QWidget& widget)
{
    return widget.fontMetrics().averageCharWidth() * kFewestCharactersShown;
}

} // namespace pexa
