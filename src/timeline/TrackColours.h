// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>

// The history pane's colours, one set for every track so that a cursor or a
// trace looks the same in each.
namespace pexa::track_colours {

inline const QColor kBackground{24, 24, 28};
inline const QColor kNoHistory{52, 52, 56};
inline const QColor kTrace{110, 190, 255};
inline const QColor kGrid{60, 60, 66};
inline const QColor kLabel{200, 200, 200};
inline const QColor kTimeCursor{255, 170, 0};
inline const QColor kCursorA{80, 220, 120};
inline const QColor kCursorB{240, 90, 90};
inline const QColor kRunOff{255, 255, 255, 28};
inline const QColor kFaultMark{255, 80, 60};
inline const QColor kLinkMark{200, 120, 255};
inline const QColor kGapMark{170, 170, 170};

} // namespace pexa::track_colours
