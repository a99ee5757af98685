// SPDX-License-Identifier: MIT
#pragma once

#include <QIcon>
#include <QString>

class QWidget;

namespace pexa {

// What pexa says about itself: its version (the build's project version),
// a line on what it is, and its icon.
QString applicationVersion();
QString applicationDescription();

// The icon theme's "pexa" (the installed one, or a theme's own), else the
// icon built into the program.
QIcon applicationIcon();

// The About box: version, licence and what pexa is. Not modal.
void showAbout(QWidget& parent);

} // namespace pexa
