// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QPixmap>

class QWidget;

namespace pexa {

// Paints, before each paint of a widget, what its parent shows where the
// widget lies, drawn without the parent's children. The widget then covers
// all of its area (it fills its background, which marks it opaque to Qt's
// repaint manager), so a change to it repaints nothing beneath it, and it
// looks as if it sat on its parent: a style may
// tint a group box's interior, where the window's plain background would
// show as a band. The picture is made when first painted and again after the
// widget moves, resizes or changes its palette, style or parent. Owned by the
// widget.
class ParentBackdrop : public QObject
{
public:
    explicit ParentBackdrop(QWidget& widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void paint();

    QWidget& m_widget;
    QPixmap m_picture;
};

} // namespace pexa
