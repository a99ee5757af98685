// SPDX-License-Identifier: MIT
#pragma once

#include <QIcon>

class QWidget;

namespace pexa {

// How the window shows pexa itself.

// The icon theme's "pexa" (the installed one, or a theme's own), else the
// icon built into the program.
QIcon applicationIcon();

// The About box: version, licence and what pexa is. Not modal.
void showAbout(QWidget& parent);

} // namespace pexa
