// SPDX-License-Identifier: MIT
#pragma once

#include "wirelog/WireLogReader.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <istream>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pexa::wirelog {

// Where a log's bytes come from.
class ByteSource
{
public:
    virtual ~ByteSource() = default;
    // Up to into.size() bytes; 0 at the end. Throws WireLogReadError (line
    // 0) when the bytes cannot be read.
    virtual std::size_t read(std::span<char> into) = 0;
    // Reads on from offset bytes into the source.
    virtual void seek(std::uint64_t offset) = 0;
};

// A file's lines one at a time, holding at most a line and a read's worth
// of it however large the file. A line longer than kLongestLine is refused.
class LineReader
{
public:
    // How much of a file a reader takes: up to its end, wherever that is by
    // the time the reader gets there, or as far as it was when opened, so
    // that a log still being written is read as it stood.
    enum class Extent
    {
        ToItsEnd,
        AsItStands
    };

    // Only a regular file is taken: a directory, a FIFO or a device is
    // refused before anything is read, so that nothing waits for a writer
    // or reads without end. Throws WireLogReadError.
    static LineReader open(const std::filesystem::path& file, Extent extent);
    LineReader(std::unique_ptr<ByteSource> source, std::string name);

    // The next whole line, without its newline; valid until the next call.
    // Nothing at the end of the file, or at a last line cut off (see
    // cutOffLine()). Throws WireLogReadError naming the line.
    std::optional<std::string_view> next();
    // Where the next line starts, and the lines taken before it.
    std::uint64_t offset() const { return m_offset; }
    std::size_t lineCount() const { return m_lineCount; }
    // The last line, once the end is reached, when the writer stopped in the
    // middle of it.
    std::optional<std::size_t> cutOffLine() const { return m_cutOffLine; }
    // A line's start, and the lines before it in the file.
    struct LineStart
    {
        std::uint64_t offset = 0;
        std::size_t linesBefore = 0;
    };
    // Reads on from a line's start.
    void seek(const LineStart& at);
    const std::string& name() const { return m_name; }

private:
    std::unique_ptr<ByteSource> m_source;
    std::string m_name;
    std::vector<char> m_buffer;
    std::size_t m_begin = 0; // of the bytes not yet taken, in m_buffer
    std::size_t m_end = 0;
    std::size_t m_scanned = 0; // from m_begin, known to hold no newline
    bool m_atEnd = false;
    std::size_t m_lineCount = 0;
    std::uint64_t m_offset = 0; // where the next line starts
    std::optional<std::size_t> m_cutOffLine;
};

// A wire log read one line at a time, holding at most a line and a read's
// worth of it however large the file: each event is checked against the
// ones before (WireLogLines) as it is taken. A line longer than kLongestLine
// is refused, so a file that is no log, /dev/zero's endless line among them,
// costs no more memory than a log.
class WireLogStream
{
public:
    // Where a line starts, with what reading from there needs to know of
    // the lines before: their count and the time they reached.
    struct Position
    {
        std::uint64_t offset = 0;
        std::size_t linesBefore = 0;
        std::chrono::microseconds time{};
    };

    // Opens a log file and takes its first line. Only a regular file is
    // taken: a directory, a FIFO or a device is refused before anything is
    // read, so that nothing waits for a writer or reads without end.
    // Throws WireLogReadError.
    static WireLogStream open(const std::filesystem::path& file);
    using Extent = LineReader::Extent;
    static WireLogStream open(const std::filesystem::path& file, Extent extent);
    // Reads in from where it stands (not owned), with name standing for the
    // file in errors; takes the first line.
    WireLogStream(std::istream& in, const std::string& name);
    WireLogStream(std::unique_ptr<ByteSource> source, std::string name);

    // The next line's event, or nothing at the end of the file (or at a
    // last line cut off: see cutOffLine()). Throws WireLogReadError naming
    // the line.
    std::optional<RecordedEvent> next();

    // Known once constructed.
    std::chrono::microseconds start() const { return m_lines.start(); }
    bool firstFormat() const { return m_lines.firstFormat(); }
    // The last line, once the end is reached, when the writer stopped in the
    // middle of it: every whole line before it was taken.
    std::optional<std::size_t> cutOffLine() const { return m_reader.cutOffLine(); }
    // Where the line of the event next() gave last starts, so that seek()
    // gives that event again; an index of a log keeps these.
    Position lastPosition() const { return m_lastPosition; }
    // Reads on from a position this stream, or one of the same file, gave.
    void seek(const Position& at);
    const std::string& name() const { return m_reader.name(); }

private:
    explicit WireLogStream(LineReader reader);
    void takeFirstLine();
    [[noreturn]] void fail(std::size_t line, const std::string& reason) const;

    LineReader m_reader;
    WireLogLines m_lines;
    Position m_lastPosition;
    std::optional<RecordedEvent> m_firstEvent; // a first-format log's first line
};

} // namespace pexa::wirelog
