// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <chrono>

namespace pexa {

// When a poll of the history started, by the wall clock: "14:03:07.250"
// today, with the date first on another day.
QString wallTimeText(std::chrono::system_clock::time_point wall);
// The same and how long ago: "at 14:03:07.250 · 2 min 31 s ago".
QString instantText(std::chrono::system_clock::time_point wall,
                    std::chrono::steady_clock::duration ago);

} // namespace pexa
