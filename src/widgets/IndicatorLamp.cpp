// SPDX-License-Identifier: MIT
#include "widgets/IndicatorLamp.h"

#include "widgets/AccessibleFactory.h"
#include "widgets/ParentBackdrop.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPaintEvent>
#include <QPainter>

namespace pexa {

namespace {
// Lit and unlit must stay apart in light and dark palettes alike, so the lit
// colour is fixed rather than taken from the palette.
const QColor kLitColor(0x3c, 0xe0, 0x50);
constexpr int kSpacing = 6;

class IndicatorLampAccessible : public QAccessibleWidget
{
public:
    explicit IndicatorLampAccessible(IndicatorLamp* lamp)
        : QAccessibleWidget(lamp, QAccessible::CheckBox)
    {
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = true;
        state.checked = lamp()->isLit();
        state.readOnly = true;
        return state;
    }

    QString text(QAccessible::Text kind) const override
    {
        const QString text = QAccessibleWidget::text(kind);
        return kind == QAccessible::Name && text.isEmpty() ? lamp()->text() : text;
    }

private:
    IndicatorLamp* lamp() const { return static_cast<IndicatorLamp*>(widget()); }
};
} // namespace

IndicatorLamp::IndicatorLamp(QWidget* parent) : QWidget(parent)
{
    useAccessible<IndicatorLamp, IndicatorLampAccessible>();
    // Clicks pass to the group box beneath, but the pointer rests on the
    // lamp, so its tool tip shows.
    setFocusPolicy(Qt::NoFocus);
    // Painting what lies beneath it itself, a lamp that changes has not the
    // group box it sits in repainted beneath it.
    new ParentBackdrop(*this);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void IndicatorLamp::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    updateGeometry();
    update();
}

void IndicatorLamp::setLit(bool lit)
{
    if (lit == m_lit)
        return;
    m_lit = lit;
    update(lampRect());
    if (QAccessible::isActive()) {
        QAccessible::State changed;
        changed.checked = true;
        QAccessibleStateChangeEvent event(this, changed);
        QAccessible::updateAccessibility(&event);
    }
}

QRect IndicatorLamp::lampRect() const
{
    const int diameter = fontMetrics().height();
    return {1, (height() - diameter) / 2, diameter, diameter};
}

QSize IndicatorLamp::sizeHint() const
{
    // Room around the lamp and its text, as a check box leaves it.
    constexpr int kMargin = 2;
    constexpr int kVerticalRoom = 8;
    const QFontMetrics metrics = fontMetrics();
    return {kMargin + metrics.height() + kSpacing + metrics.horizontalAdvance(m_text) + kMargin,
            metrics.height() + kVerticalRoom};
}

void IndicatorLamp::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect lamp = lampRect();
    const QColor unlit = palette().color(QPalette::Window).lightness() > 128
                             ? palette().color(QPalette::Dark)
                             : palette().color(QPalette::Window).darker(200);
    painter.setPen(QPen(palette().color(QPalette::WindowText), 1));
    painter.setBrush(m_lit ? kLitColor : unlit);
    // Half a pixel in, so the one-pixel outline falls on whole pixels.
    constexpr double kHalfPixel = 0.5;
    painter.drawEllipse(QRectF(lamp).adjusted(kHalfPixel, kHalfPixel, -kHalfPixel, -kHalfPixel));
    painter.setPen(palette().color(QPalette::WindowText));
    // A change of state repaints only the lamp: its text is not laid out
    // again for nothing.
    const QRect label = rect().adjusted(lamp.right() + kSpacing, 0, 0, 0);
    if (event->rect().intersects(label))
        painter.drawText(label, Qt::AlignLeft | Qt::AlignVCenter, m_text);
}

} // namespace pexa
