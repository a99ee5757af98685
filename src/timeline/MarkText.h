// SPDX-License-Identifier: MIT
#pragma once

#include "core/HistoryMarks.h"

#include <QString>

#include <chrono>

namespace pexa::timeline {

// What a mark is, in a word or two: "short frame", "gap".
QString markKindText(HistoryMark::Kind kind);

// A wall-clock instant in local time to the millisecond: "14:03:07.250".
QString wallTimeText(std::chrono::system_clock::time_point at);

// A mark's detail as it may be shown: paths and reasons come from outside.
QString markDetailText(const HistoryMark& mark);

// The tip on a mark: what happened and when,
// "short frame: 142 of 256 bytes · 14:03:07.250".
QString markTip(const HistoryMark& mark);

} // namespace pexa::timeline
