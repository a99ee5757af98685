// SPDX-License-Identifier: MIT
#pragma once

#include "platform/TextRuns.h"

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

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TextRuns m_runs;
};

} // namespace pexa
