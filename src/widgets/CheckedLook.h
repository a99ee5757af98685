// SPDX-License-Identifier: MIT
#pragma once

class QAbstractButton;

namespace pexa {

// Gives a toggle a checked look that stands out in light and dark palettes:
// while on it is filled with the palette's highlight colour. The palette
// changes only when the toggle does.
void showCheckedStrongly(QAbstractButton& toggle);

} // namespace pexa
