// SPDX-License-Identifier: MIT
#pragma once

class QAbstractButton;
class QPlainTextEdit;

namespace pexa {

// Makes the console easy to read and to empty: a fixed-pitch font, and a
// Clear action on the button and in the console's context menu. It may
// shrink to two lines. Standing at its end, it stays at the end however
// wide its lines are.
void setUpConsole(QPlainTextEdit& console, QAbstractButton& clearButton);

} // namespace pexa
