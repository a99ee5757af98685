// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace pexa {

// pexa's one diagnostic log, apart from the console. Every line goes to
// standard error as "YYYY-MM-DD HH:MM:SS.mmm pexa[pid:tid] text", to syslog
// at debug priority and to the observer, if one is set.

// Writes one line, printf-style.
void logLine(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Writes one line of a topic that stays quiet unless asked for, as
// "pexa.<topic>: text": only while the environment variable PEXA_DEBUG, a
// comma-separated list of topics, names it ("PEXA_DEBUG=udev"). Looked up at
// each call, so it costs nothing to format a line nobody asked for.
void logTopicLine(std::string_view topic, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// Receives the text of every line logged from now on (tests watch the log
// through it); an empty function removes the observer. Main thread only.
using LogObserver = std::function<void(const std::string& text)>;
void setLogObserver(LogObserver observer);

} // namespace pexa
