// SPDX-License-Identifier: MIT
#pragma once

#include <QCoreApplication>
#include <QHelpEvent>
#include <QTextDocument>
#include <QToolTip>
#include <QWidget>

namespace pexa::test {

// The tip a pointer resting on the widget at brings up, read as the tip's
// label reads it: as rich text where it looks like markup.
inline QString tipShown(QWidget& widget, QPoint at)
{
    QHelpEvent rest(QEvent::ToolTip, at, widget.mapToGlobal(at));
    QCoreApplication::sendEvent(&widget, &rest);
    const QString text = QToolTip::text();
    QToolTip::hideText();
    QTextDocument tip;
    if (Qt::mightBeRichText(text))
        tip.setHtml(text);
    else
        tip.setPlainText(text);
    return tip.toPlainText();
}

} // namespace pexa::test
