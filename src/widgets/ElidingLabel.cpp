// SPDX-License-Identifier: MIT
#include "widgets/ElidingLabel.h"

#include "widgets/Elision.h"

#include <algorithm>

namespace pexa {

ElidingLabel::ElidingLabel(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
}

void ElidingLabel::elideAfter(const QString& start)
{
    m_mode = Qt::ElideRight;
    m_start = start;
    updateGeometry();
}

QSize ElidingLabel::minimumSizeHint() const
{
    const QSize whole = QLabel::minimumSizeHint();
    const int least = m_start.isEmpty() ? fewCharactersWidth(*this)
                                        : fontMetrics().horizontalAdvance(m_start + QChar(0x2026));
    return {std::min(whole.width(), least + contentsMargins().left() + contentsMargins().right()),
            whole.height()};
}

bool ElidingLabel::event(QEvent* event)
{
    return showWholeTextTip(*this, *event) || QLabel::event(event);
}

void ElidingLabel::paintEvent(QPaintEvent* event)
{
    if (isElided(*this))
        drawElided(*this, m_mode);
    else
        QLabel::paintEvent(event);
}

} // namespace pexa
