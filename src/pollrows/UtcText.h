// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <string>

namespace pexa::poll_rows {

using WallTime = std::chrono::sys_time<std::chrono::microseconds>;

// ISO 8601 in UTC with microseconds: "2026-12-26T03:14:27.123456Z"; a year
// before 1 is written with its sign, as printf's "%04d" would.
std::string utcText(WallTime at);

} // namespace pexa::poll_rows
