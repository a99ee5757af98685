// SPDX-License-Identifier: MIT
#include "widgets/Controls.h"

#include "widgets/FlatLevelStyle.h"
#include "widgets/IndicatorLamp.h"
#include "widgets/ParentBackdrop.h"

#include "text/PrintableText.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QEvent>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QScrollBar>
#include <QSlider>
#include <QStringList>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>

#include <algorithm>
#include <cmath>

namespace pexa {

void TextField::setText(const QString& text)
{
    m_field.setText(text);
}

QString TextField::text() const
{
    return m_field.text();
}

DevicePathField::DevicePathField(QLineEdit& field) : m_field(field)
{
    // A path reads left to right in every language; the field must not
    // reorder it, whatever the window's direction.
    m_field.setLayoutDirection(Qt::LeftToRight);
    QObject::connect(&m_field, &QLineEdit::textEdited, &m_field, [this] {
        m_path.clear();
        m_shown.clear();
        tellChanged();
    });
    QObject::connect(&m_field, &QLineEdit::textChanged, &m_field, [this] { tellChanged(); });
}

void DevicePathField::setPath(std::string path)
{
    m_path = std::move(path);
    m_shown = QString::fromStdString(text::printable(m_path));
    m_field.setText(m_shown);
    // The same text may stand for other bytes.
    tellChanged();
}

void DevicePathField::tellChanged() const
{
    if (m_changed)
        m_changed();
}

std::string DevicePathField::path() const
{
    const QString typed = m_field.text();
    if (!m_shown.isEmpty() && typed == m_shown)
        return m_path;
    return typed.toStdString();
}

QString TextField::intText(int value) const
{
    constexpr int kHex = 16;
    if (m_format == IntFormat::HexAndDecimal)
        return QStringLiteral("0x%1 (%2)")
            .arg(QString::number(value, kHex).toUpper().rightJustified(2, u'0'))
            .arg(value);
    return QString::number(value);
}

QString TextField::floatText(float value)
{
    return QString::number(value, 'f', 1);
}

void TextField::setValue(int value)
{
    m_field.setText(intText(value));
}

void TextField::setOneDecimal(float value)
{
    m_field.setText(floatText(value));
}

void TextField::makeRoomForInts(int highest)
{
    QStringList texts;
    for (int value = 0; value <= highest; ++value)
        texts << intText(value);
    makeRoomFor(texts);
}

void TextField::makeRoomForFloats(float highest)
{
    constexpr float kTenths = 10.0F;
    QStringList texts;
    for (int tenths = 0; tenths <= std::lround(highest * kTenths); ++tenths)
        texts << floatText(static_cast<float>(tenths) / kTenths);
    makeRoomFor(texts);
}

// A line edit's size hint is a text area of 17 "x" within its frame and
// margins; a text scrolls, cut at one end, unless it leaves a pixel and the
// cursor's width free in that area.
void TextField::makeRoomFor(const QStringList& texts)
{
    constexpr int kHintCharacters = 17;
    const QFontMetricsF metrics(m_field.font());
    qreal widest = 0;
    for (const QString& text : texts)
        widest = std::max(widest, metrics.horizontalAdvance(text));
    const int frameAndMargins = m_field.sizeHint().width() -
                                m_field.fontMetrics().horizontalAdvance(u'x') * kHintCharacters;
    const int cursor =
        1 + m_field.style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, &m_field);
    const int needed = frameAndMargins + static_cast<int>(std::ceil(widest)) + cursor;
    m_field.setMinimumWidth(std::max(m_field.minimumWidth(), needed));
}

TextView::TextView(QPlainTextEdit& view) : m_view(view)
{
    m_view.setReadOnly(true);
    m_view.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_view.setUndoRedoEnabled(false);
    // One block more for the line still being written after the last "\r".
    m_view.setMaximumBlockCount(kMaxLines + 1);
}

void TextView::append(const QString& text)
{
    // The scroll bar counts visual lines from the top, so dropping the oldest
    // lines would slide the text under a reader; a cursor on the top block
    // keeps to that text instead.
    QScrollBar& bar = *m_view.verticalScrollBar();
    const bool following = bar.value() == bar.maximum();
    const QTextBlock top = m_view.document()->findBlockByLineNumber(bar.value());
    const int lineInTop = bar.value() - top.firstLineNumber();
    const QTextCursor reading(top);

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
    bar.setValue(following ? bar.maximum() : reading.block().firstLineNumber() + lineInTop);
    m_view.viewport()->update();
}

void TextView::showNow()
{
    m_view.viewport()->repaint();
}

namespace {
// One for the application, which outlives every widget that uses it.
QStyle* levelStyle()
{
    static QPointer<FlatLevelStyle> style;
    if (!style) {
        style = new FlatLevelStyle;
        style->setParent(QCoreApplication::instance());
    }
    return style;
}
} // namespace

LevelIndicator::LevelIndicator(QProgressBar& bar) : m_bar(bar)
{
    m_bar.setStyle(levelStyle());
    // Painting its own background, a level that changes no longer has the
    // group box it sits in repainted beneath it.
    m_bar.setAutoFillBackground(true);
}

void LevelIndicator::setValue(int value)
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

namespace {
// Keeps a slider that shows the device's value from being moved by hand:
// presses, drags, the wheel and keys end here, and without the hover it
// draws no handle under the pointer as if it could be taken. The pointer
// still rests on it, so its tool tip shows.
class TakesNoInput : public QObject
{
public:
    explicit TakesNoInput(QWidget& widget) : QObject(&widget)
    {
        widget.setFocusPolicy(Qt::NoFocus);
        widget.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::HoverEnter:
        case QEvent::HoverMove:
        case QEvent::HoverLeave:
            return true;
        default:
            return false;
        }
    }
};
} // namespace

Slider::Slider(QSlider& slider) : m_slider(slider)
{
    // Likewise, painting what lies beneath it first.
    new ParentBackdrop(m_slider);
    new TakesNoInput(m_slider);
}

void Slider::setValue(int value)
{
    constexpr int kMiddle = 128;
    const int shown = value + kMiddle;
    // Untouched when unchanged, like the levels.
    if (shown == m_slider.value())
        return;
    m_slider.setValue(shown);
}

void Lamp::setLit(bool lit)
{
    m_lamp.setLit(lit);
}

bool Button::isOn() const
{
    return m_button.isChecked();
}

} // namespace pexa
