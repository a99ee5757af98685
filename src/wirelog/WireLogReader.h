// SPDX-License-Identifier: MIT
#pragma once

#include "wirelog/WireLogEvent.h"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <istream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace pexa::wirelog {

// A file that is not a wire log this reader can take, with the line that
// shows it: "FILE:LINE: reason" ("FILE: reason", line 0, when the file
// cannot be read at all). what() shows the file's name and the reason as
// text::printable() gives them: a line of a file can hold anything.
class WireLogReadError : public std::runtime_error
{
public:
    WireLogReadError(std::string file, std::size_t line, const std::string& reason);
    const std::string& file() const { return m_file; }
    std::size_t line() const { return m_line; }

private:
    std::string m_file;
    std::size_t m_line;
};

struct RecordedEvent
{
    WireLogEvent event;
    std::size_t line = 0; // in the file, from 1
};

struct WireLogContents
{
    // The monotonic clock's reading at the start; each event's time counts
    // from it.
    std::chrono::microseconds start{};
    // Written by pexa-sim before the format had a first line: no poll, open
    // or settings events, and the device's bytes as whole replies.
    bool firstFormat = false;
    std::vector<RecordedEvent> events;
    // The last line, when the writer stopped in the middle of it (it is left
    // out: every whole line before it is in events).
    std::optional<std::size_t> cutOffLine;
};

// A log read one whole line at a time, in the file's order, by a reader
// that holds the whole file or one that follows it as it grows. Refuses a
// line that is not one of the log's format, a time outside kTimeLimit and a
// time before the line before's.
class WireLogLines
{
public:
    // name stands for the file in errors.
    explicit WireLogLines(std::string name);

    // The event of the next line (given without its newline): nothing for
    // the first line of this format, the line's event otherwise. Throws
    // WireLogReadError naming the line.
    std::optional<RecordedEvent> take(std::string_view line);

    // Goes on after lines lines, the last of them at time, as a reader that
    // starts in the middle of the file does.
    void resume(std::size_t lines, std::chrono::microseconds time);

    // Known once the first line is taken.
    std::chrono::microseconds start() const { return m_start; }
    bool firstFormat() const { return m_firstFormat; }

private:
    [[noreturn]] void fail(const std::string& reason) const;
    std::optional<RecordedEvent> takeFirst(std::string_view line);
    RecordedEvent inOrder(WireLogEvent event);

    std::string m_name;
    std::size_t m_line = 0;
    bool m_firstFormat = false;
    std::chrono::microseconds m_start{};
    std::chrono::microseconds m_last{};
    std::size_t m_lastLine = 0;
};

// Reads a whole log, in this format's version or the simulator's first one;
// throws WireLogReadError on the first line that is not one.
WireLogContents readWireLog(const std::filesystem::path& file);
// The same from a stream, with name standing for the file in errors.
WireLogContents readWireLog(std::istream& in, const std::string& name);

} // namespace pexa::wirelog
