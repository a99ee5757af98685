// SPDX-License-Identifier: MIT
#include "widgets/ParentBackdrop.h"

#include <QEvent>
#include <QPainter>
#include <QWidget>

namespace pexa {

// Filters the widget's events: a paint event first draws the cached picture, then goes on to the
// widget, which draws over it. A null m_picture means stale. Changes of geometry or look only
// clear it, so several in a row cost one new picture, made at the next paint.
ParentBackdrop::ParentBackdrop(QWidget& widget) : QObject(&widget), m_widget(widget)
{
    m_widget.setAutoFillBackground(true);
    m_widget.installEventFilter(this);
}

void ParentBackdrop::paint()
{
    if (m_picture.isNull()) {
        const qreal ratio = m_widget.devicePixelRatioF();
        // Sized in device pixels: a 100 x 20 widget at ratio 2 gets 200 x 40.
        QPixmap picture(m_widget.size() * ratio);
        picture.setDevicePixelRatio(ratio);
        picture.fill(m_widget.palette().color(QPalette::Window));
        if (QWidget* parent = m_widget.parentWidget())
            parent->render(&picture, QPoint(), QRegion(m_widget.geometry()),
                           QWidget::DrawWindowBackground);
        m_picture = picture;
    }
    QPainter painter(&m_widget);
    painter.drawPixmap(0, 0, m_picture);
}

bool ParentBackdrop::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Paint:
        paint();
        break;
    case QEvent::Resize:
    case QEvent::Move:
    case QEvent::PaletteChange:
    case QEvent::StyleChange:
    case QEvent::ParentChange:
        m_picture = QPixmap();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace pexa
