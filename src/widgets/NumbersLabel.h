// SPDX-License-Identifier: MIT
#pragma once

#include "widgets/TextRuns.h"

#include <QLabel>

namespace pexa {

// A label for a plain one-line text whose numbers change all the time, such
// as counts shown after every poll. It looks and reads as any QLabel; only
// its text is drawn from runs laid out before (see TextRuns), over what its
// parent shows beneath it (see ParentBackdrop). Texts it
// cannot draw that way (rich, wrapped, framed or indented) it leaves to
// QLabel.
class NumbersLabel : public QLabel
{
    Q_OBJECT

public:
    explicit NumbersLabel(QWidget* parent = nullptr);

    // Shows text at a fixed size that only grows, with room for a few more
    // digits: a label whose size may change has its parent, and the window
    // with it, laid out again each time, where this one is only repainted.
    // The size is worked out again only when the text changes other than in
    // its digits (digits share one width in the fonts a window uses, and the
    // room covers fonts where they do not), since laying text out is what
    // makes a label's size hint dear.
    void setTextInGrowingRoom(const QString& text);

    // The size the label takes for its text, unless narrowed.
    QSize roomWanted() const { return m_roomWanted; }
    // Narrows the label to at most this width; a text that then does not fit
    // is shown elided at its end, and whole in the tool tip.
    void setWidthAllowed(int width);

signals:
    void roomWantedChanged();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void takeRoom();

    TextRuns m_runs;
    // The text, digits aside, that the label was last sized for.
    QString m_shapeSized;
    QSize m_roomWanted;
    int m_widthAllowed = QWIDGETSIZE_MAX;
};

} // namespace pexa
