// SPDX-License-Identifier: MIT
#include "platform/Controls.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollBar>
#include <QSlider>
#include <QTextBlock>
#include <QTextCursor>

namespace pexa {

void TextField::setStringValue(const QString& text)
{
    m_field.setText(text);
}

QString TextField::stringValue() const
{
    return m_field.text();
}

void TextField::setIntValue(int value)
{
    m_field.setText(QString::number(value));
}

void TextField::setFloatValue(float value)
{
    m_field.setText(QString::number(value, 'f', 1));
}

TextView::TextView(QPlainTextEdit& view) : m_view(view)
{
    m_view.setReadOnly(true);
    m_view.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_view.setUndoRedoEnabled(false);
}

void TextView::insertText(const QString& text)
{
    // Text goes in at the end whatever the operator has selected. "\r" ends a
    // line: it becomes a block break of its own, so a message inserted in
    // pieces stays on one line until its "\r".
    QTextCursor cursor(m_view.document());
    cursor.movePosition(QTextCursor::End);
    const auto lines = text.split(QLatin1Char('\r'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0)
            cursor.insertBlock();
        if (!lines[i].isEmpty())
            cursor.insertText(lines[i]);
    }
}

void TextView::setNeedsDisplay(bool needed)
{
    m_needsDisplay = needed;
    if (needed) {
        m_view.verticalScrollBar()->setValue(m_view.verticalScrollBar()->maximum());
        m_view.viewport()->update();
    }
}

void TextView::displayIfNeeded()
{
    if (!m_needsDisplay)
        return;
    m_needsDisplay = false;
    m_view.viewport()->repaint();
}

void LevelIndicator::setIntValue(int value)
{
    // QProgressBar::setValue() repaints at once, painting every dirty widget
    // of the window between two exchanges of a poll; let the next display
    // pass draw it with the rest.
    if (value == m_bar.value())
        return;
    m_bar.setUpdatesEnabled(false);
    m_bar.setValue(value);
    m_bar.setUpdatesEnabled(true);
}

void Slider::setIntValue(int value)
{
    m_slider.setValue(value);
}

void Button::highlight(bool highlighted)
{
    m_button.setDown(highlighted);
}

int Button::state() const
{
    return m_button.isChecked() ? 1 : 0;
}

} // namespace pexa
