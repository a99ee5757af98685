// SPDX-License-Identifier: MIT
#pragma once

#include <QHash>
#include <QProxyStyle>
#include <QStaticText>

namespace pexa {

// Draws a progress bar as a flat level: a framed groove, the filled part and
// the value as text. The application's style (Fusion) strokes rounded,
// antialiased outlines and a field of diagonal stripes for every repaint,
// which made the three level indicators most of a poll's CPU time. The value
// texts are laid out once each and kept: a level shows one of a hundred or so.
// Every other element is left to the application's style.
class FlatLevelStyle : public QProxyStyle
{
public:
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;

private:
    const QStaticText& laidOut(const QString& text, const QFont& font) const;

    mutable QHash<QString, QStaticText> m_texts;
    mutable QFont m_textsFont;
};

} // namespace pexa
