// SPDX-License-Identifier: MIT
#include "widgets/SqueezableSlot.h"

#include "widgets/Elision.h"
#include "widgets/NumbersLabel.h"

#include <QEvent>

#include <algorithm>

namespace pexa {

// Keeps a layout place and the label lying over it in step. The label's wishes come in through
// roomWantedChanged, which makes the layout ask for the size hints again; what the layout grants
// goes back out through placeOccupant() on each move or resize. The label's being shown or hidden
// arrives through the event filter.
SqueezableSlot::SqueezableSlot(NumbersLabel& occupant, QWidget* parent)
    : QWidget(parent), m_occupant(occupant)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // As tall as the label, so the layout centres both alike.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setVisible(!occupant.isHidden());
    m_occupant.raise();
    m_occupant.installEventFilter(this);
    connect(&m_occupant, &NumbersLabel::roomWantedChanged, this, [this] { updateGeometry(); });
}

QSize SqueezableSlot::sizeHint() const
{
    return m_occupant.roomWanted();
}

QSize SqueezableSlot::minimumSizeHint() const
{
    const QSize wanted = m_occupant.roomWanted();
    // The lesser of the two, so a short text is not given more than it wants: wanting 30 where a
    // few characters take 50, the minimum is 30.
    return {std::min(wanted.width(), fewCharactersWidth(m_occupant)), wanted.height()};
}

bool SqueezableSlot::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ShowToParent)
        show();
    else if (event->type() == QEvent::HideToParent)
        hide();
    return QWidget::eventFilter(watched, event);
}

void SqueezableSlot::moveEvent(QMoveEvent* /*event*/)
{
    placeOccupant();
}

void SqueezableSlot::resizeEvent(QResizeEvent* /*event*/)
{
    placeOccupant();
}

void SqueezableSlot::placeOccupant()
{
    m_occupant.move(pos());
    m_occupant.setWidthAllowed(width());
}

} // namespace pexa
