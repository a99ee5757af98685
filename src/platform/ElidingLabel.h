// SPDX-License-Identifier: MIT
#pragma once

#include <QLabel>

class QHelpEvent;

namespace pexa {

// A label for a one-line plain text of any length, such as a device path in
// the status bar: it asks its layout for little room, so that a long text
// never widens the window, and where it gets less room than the text needs
// it shows the text elided in the middle, where a path's start and its
// distinguishing end both stay in view. Its text() stays the whole text, and
// so does what a screen reader reads; the tool tip then begins with the
// whole text, above the label's own tip.
// Shows the label's whole text as its tip, above the label's own tip: for a
// label whose text is shown elided.
void showWholeTextTip(QLabel& label, const QHelpEvent& event);

class ElidingLabel : public QLabel
{
    Q_OBJECT

public:
    explicit ElidingLabel(QWidget* parent = nullptr);

    QSize minimumSizeHint() const override;
    // Whether the text is shown elided at the label's present size.
    bool isElided() const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

} // namespace pexa
