// SPDX-License-Identifier: MIT
#pragma once

#include <QSplitter>

namespace pexa {

// A splitter of two parts whose first takes whatever room it gains and
// whose second gives up room first when it shrinks: the window's console
// gets the lines a taller window has, and the history pane below it goes
// before the console loses any. Between those, the parts keep the sizes the
// operator dragged them to.
class GiveWaySplitter : public QSplitter
{
    Q_OBJECT

public:
    using QSplitter::QSplitter;

protected:
    void resizeEvent(QResizeEvent* event) override;
};

} // namespace pexa
