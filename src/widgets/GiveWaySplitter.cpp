// SPDX-License-Identifier: MIT
#include "widgets/GiveWaySplitter.h"

#include <QResizeEvent>

#include <algorithm>

namespace pexa {

void GiveWaySplitter::resizeEvent(QResizeEvent* event)
{
    const QList<int> before = sizes();
    QSplitter::resizeEvent(event);
    const QSize old = event->oldSize();
    if (count() != 2 || !old.isValid() || widget(1)->isHidden())
        return;
    const int grown = orientation() == Qt::Vertical ? event->size().height() - old.height()
                                                    : event->size().width() - old.width();
    QList<int> after = before;
    if (grown >= 0) {
        after[0] += grown;
    } else {
        const int fromSecond = std::min(-grown, after[1]);
        after[1] -= fromSecond;
        after[0] = std::max(after[0] - (-grown - fromSecond), 0);
    }
    setSizes(after);
}

} // namespace pexa
