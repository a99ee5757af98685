// SPDX-License-Identifier: MIT
#include "widgets/CheckedLook.h"

#include <QAbstractButton>
#include <QApplication>

namespace pexa {

namespace {
void applyLook(QAbstractButton& toggle, bool checked)
{
    if (!checked) {
        toggle.setPalette(QPalette()); // inherit again
        return;
    }
    QPalette look = QApplication::palette(&toggle);
    look.setColor(QPalette::Button, look.color(QPalette::Highlight));
    look.setColor(QPalette::ButtonText, look.color(QPalette::HighlightedText));
    toggle.setPalette(look);
}
} // namespace

void showCheckedStrongly(QAbstractButton& toggle)
{
    QObject::connect(&toggle, &QAbstractButton::toggled, &toggle,
                     [&toggle](bool checked) { applyLook(toggle, checked); });
    applyLook(toggle, toggle.isChecked());
}

} // namespace pexa
