// SPDX-License-Identifier: MIT
#include "widgets/FailedReadMark.h"

#include <QEvent>
#include <QPainter>
#include <QWidget>

#include <utility>

namespace pexa {

namespace {
constexpr int kOutlineWidth = 2;

// Follows the control's size and lets every click through to it.
class Outline final : public QWidget
{
public:
    explicit Outline(QWidget& control) : QWidget(&control)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        setGeometry(control.rect());
        control.installEventFilter(this);
        show();
        raise();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == parent() && event->type() == QEvent::Resize)
            setGeometry(parentWidget()->rect());
        return false;
    }
    void paintEvent(QPaintEvent* /*event*/) override
    {
        QPainter painter(this);
        QPen pen(QColor(Qt::red), kOutlineWidth);
        pen.setJoinStyle(Qt::MiterJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        const int inset = kOutlineWidth / 2;
        painter.drawRect(rect().adjusted(inset, inset, -inset, -inset));
    }
};
} // namespace

FailedReadMark::FailedReadMark(QWidget& control, QString sentence)
    : m_control(control), m_sentence(std::move(sentence))
{
}

void FailedReadMark::setMarked(bool marked)
{
    if (marked == isMarked())
        return;
    if (marked) {
        m_description = m_control.accessibleDescription();
        m_control.setAccessibleDescription(
            m_description.isEmpty() ? m_sentence : m_description + QLatin1Char(' ') + m_sentence);
        m_outline = new Outline(m_control);
    } else {
        delete m_outline.data();
        m_control.setAccessibleDescription(m_description);
    }
}

} // namespace pexa
