// SPDX-License-Identifier: MIT
#pragma once

#include "widgets/TextRuns.h"

#include <QProxyStyle>

namespace pexa {

// Draws a progress bar as a flat level: a framed groove, the filled part and
// the value as text. The application's style (Fusion) strokes rounded,
// antialiased outlines and a field of diagonal stripes for every repaint,
// which made the three level indicators most of a poll's CPU time. The value
// is drawn from runs laid out before. Every other element is left to the
// application's style.
class FlatLevelStyle : public QProxyStyle
{
public:
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;

private:
    mutable TextRuns m_valueRuns;
};

} // namespace pexa
