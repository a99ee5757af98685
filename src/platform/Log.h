// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <string>

namespace pexa {

// Writes one diagnostic line, printf-style, apart from the console: to
// standard error as "YYYY-MM-DD HH:MM:SS.mmm pexa[pid:tid] text" and to
// syslog at debug priority.
void logLine(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Receives the text of every line logged from now on (tests watch the log
// through it); an empty function removes the observer. Main thread only.
using LogObserver = std::function<void(const std::string& text)>;
void setLogObserver(LogObserver observer);

} // namespace pexa
