// SPDX-License-Identifier: MIT
#pragma once

#include <Qt>

class QEvent;
class QLabel;
class QString;
class QWidget;

namespace pexa {

// What the labels that give way share: a one-line plain text that gets less
// room than it needs is shown elided, and whole in the tool tip, above the
// label's own tip. Their text() stays the whole text, and so does what a
// screen reader reads.

// Whether the label's text is wider than the room it has.
bool isElided(const QLabel& label);

// Paints shown, the label's text as it fits its room, as QLabel would place
// the text.
void drawShown(QLabel& label, const QString& shown);

// Paints the label's text elided to its room, as QLabel would place it.
void drawElided(QLabel& label, Qt::TextElideMode mode);

// For a tool-tip event: shows an elided label's whole text and its tip, or a
// label's tip, as plain text, and returns true; returns false for any other
// event, or a label shown whole that has no tip.
bool showWholeTextTip(QLabel& label, QEvent& event);

// The least room that still shows a few characters on either side of an
// ellipsis, in the widget's font.
int fewCharactersWidth(const QWidget& widget);

} // namespace pexa
