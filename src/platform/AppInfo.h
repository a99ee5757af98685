// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace pexa {

// What pexa says about itself: its version (the build's project version)
// and a line on what it is.
QString applicationVersion();
QString applicationDescription();

} // namespace pexa
