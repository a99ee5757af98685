// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

namespace pexa {

class NumbersLabel;

// A place in a layout for a NumbersLabel that may get less room than its
// text wants, such as a status bar's counts beside a long device path: the
// slot asks its layout for the label's room but settles for a few
// characters', so the label never widens the window. The label itself stays
// out of the layout: it keeps a fixed size, so that a new text repaints it
// alone, and in a layout that size would be its least. It lies over the
// slot, narrowed to it, eliding what does not fit, and the slot shows and
// hides with it. Both are children of the same parent.
class SqueezableSlot : public QWidget
{
public:
    SqueezableSlot(NumbersLabel& occupant, QWidget* parent);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeOccupant();

    NumbersLabel& m_occupant;
};

} // namespace pexa
