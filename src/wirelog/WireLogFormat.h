// SPDX-License-Identifier: MIT
#pragma once

#include "wirelog/WireLogEvent.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Text of the wire log, without any file: a writer may format on one thread
// and write on another.
namespace pexa::wirelog {

inline constexpr std::string_view kFormatName = "pexa-wire-log";
inline constexpr unsigned kFormatVersion = 1;

// Every time a log holds, the start included, is below this: 2^53 us, some
// 285 years. A reader refuses any other, so that a time, a difference of two
// and a delay scaled from one stay far inside the clock's range and a double
// holds each exactly.
inline constexpr std::chrono::microseconds kTimeLimit{std::int64_t{1} << 53};

// The longest line a log may hold, without its newline, so that a reader
// holds a bounded amount of any file, whatever it is. Every line a writer
// emits fits with room to spare: a writer puts at most kMostBytesALine bytes
// on a line (more become lines of their own, at the same time), and a path
// of at most kLongestPath bytes, each escaped in three characters at worst.
inline constexpr std::size_t kLongestLine = std::size_t{16} * 1024;
inline constexpr std::size_t kMostBytesALine = 4096;
// PATH_MAX: a longer path can name no file, so a recorder cuts it there.
inline constexpr std::size_t kLongestPath = 4096;

// The first line, without its newline: the format, its version and the
// monotonic clock's reading at the start (the origin of every event's time),
// so that other processes can set the events against their own readings.
std::string formatHeader(std::chrono::steady_clock::time_point start);
// One event's line, with its newline, added to out; appending lets a writer
// gather a batch in one buffer. An event of more than kMostBytesALine bytes
// takes as many lines as it needs, each at the event's time, and a path
// longer than kLongestPath is cut there, so that every line fits in
// kLongestLine.
void appendLine(std::string& out, const WireLogEvent& event);
// The event's one line, without the newline, however long.
std::string formatLine(const WireLogEvent& event);

// What a first line says, or why it is not one.
struct Header
{
    unsigned version = 0;
    std::chrono::microseconds start{}; // the monotonic clock's reading
};
struct ParseFailure
{
    std::string reason;
};
// A header of this format in any version; the caller refuses versions it
// does not know.
std::optional<Header> parseHeader(std::string_view line, ParseFailure& failure);
std::optional<WireLogEvent> parseLine(std::string_view line, ParseFailure& failure);

// A line of the log that pexa-sim wrote before the format had a first line:
//   <seconds.micros> rx <byte> | tx <request> <bytes> | hup
// with times on the monotonic clock. rx is read as HostBytes, tx as
// DeviceBytes, hup as HungUp, each at its absolute time.
std::optional<WireLogEvent> parseFirstFormatLine(std::string_view line, ParseFailure& failure);
// Whether the line starts with a time in seconds, as every line of the first
// format does and no first line of this one: a log whose first line does is
// read in the first format.
bool startsWithSeconds(std::string_view line);

} // namespace pexa::wirelog
