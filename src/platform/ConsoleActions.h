// SPDX-License-Identifier: MIT
#pragma once

class QAbstractButton;
class QPlainTextEdit;

namespace pexa {

// Makes the console easy to read and to empty: a fixed-pitch font, and a
// Clear action on the button and in the console's context menu.
void setUpConsole(QPlainTextEdit& console, QAbstractButton& clearButton);

} // namespace pexa
