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

// The installed icon (share/icons/... beside the program's bin/), or the
// theme's "pexa"; a null icon when neither is there.
QIcon applicationIcon();

// The About box: version, licence and what pexa is. Not modal.
void showAbout(QWidget& parent);

} // namespace pexa
