// SPDX-License-Identifier: MIT
#include "wirelog/WireLogReader.h"

#include "wirelog/WireLogFormat.h"

#include "text/PrintableText.h"

#include <cerrno>
#include <fstream>
#include <system_error>

namespace pexa::wirelog {

WireLogReadError::WireLogReadError(std::string file, std::size_t line, const std::string& reason)
    : std::runtime_error(text::printable(file) + (line > 0 ? ":" + std::to_string(line) : "") +
                         ": " + text::printable(reason)),
      m_file(std::move(file)), m_line(line)
{
}

namespace {

// The file's lines one by one, telling a last line that lacks its newline.
class LineSource
{
public:
    explicit LineSource(std::istream& in) : m_in(in) {}

    // False at the end of the stream.
    bool next(std::string& line)
    {
        if (!std::getline(m_in, line))
            return false;
        ++m_number;
        m_cutOff = m_in.eof();
        return true;
    }
    std::size_t number() const { return m_number; }
    bool cutOff() const { return m_cutOff; }

private:
    std::istream& m_in;
    std::size_t m_number = 0;
    bool m_cutOff = false;
};

} // namespace

WireLogLines::WireLogLines(std::string name) : m_name(std::move(name)) {}

void WireLogLines::fail(const std::string& reason) const
{
    throw WireLogReadError(m_name, m_line, reason);
}

std::optional<RecordedEvent> WireLogLines::take(std::string_view line)
{
    ++m_line;
    if (m_line == 1)
        return takeFirst(line);
    ParseFailure failure;
    auto event = m_firstFormat ? parseFirstFormatLine(line, failure) : parseLine(line, failure);
    if (!event)
        fail(failure.reason);
    if (m_firstFormat) {
        if (event->time < m_start)
            fail("time goes back (before the first line's)");
        event->time -= m_start;
    }
    return inOrder(std::move(*event));
}

std::optional<RecordedEvent> WireLogLines::takeFirst(std::string_view line)
{
    ParseFailure failure;
    if (startsWithSeconds(line)) {
        auto first = parseFirstFormatLine(line, failure);
        if (!first)
            fail(failure.reason);
        m_firstFormat = true;
        m_start = first->time;
        first->time = {};
        return inOrder(std::move(*first));
    }
    const auto header = parseHeader(line, failure);
    if (!header)
        fail(failure.reason);
    if (header->version != kFormatVersion)
        fail("unknown version " + std::to_string(header->version) + " (this reader knows " +
             std::to_string(kFormatVersion) + ")");
    m_start = header->start;
    return std::nullopt;
}

RecordedEvent WireLogLines::inOrder(WireLogEvent event)
{
    if (event.time < m_last)
        fail("time goes back (" + std::to_string(event.time.count()) + " us, after " +
             std::to_string(m_last.count()) + " us on line " + std::to_string(m_lastLine) + ")");
    m_last = event.time;
    m_lastLine = m_line;
    return {std::move(event), m_line};
}

WireLogContents readWireLog(std::istream& in, const std::string& name)
{
    WireLogContents contents;
    LineSource lines(in);
    std::string line;
    if (!lines.next(line) || (line.empty() && lines.cutOff()))
        throw WireLogReadError(name, 1, "empty: not a wire log");
    if (lines.cutOff())
        throw WireLogReadError(name, 1, "cut off in its first line");

    // A writer writes whole lines only: a line without its newline is where
    // it stopped.
    WireLogLines reader(name);
    for (bool more = true; more && !lines.cutOff(); more = lines.next(line)) {
        if (auto event = reader.take(line))
            contents.events.push_back(std::move(*event));
    }
    if (lines.cutOff())
        contents.cutOffLine = lines.number();
    contents.start = reader.start();
    contents.firstFormat = reader.firstFormat();
    return contents;
}

WireLogContents readWireLog(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw WireLogReadError(file.string(), 0,
                               "cannot read the wire log: " +
                                   std::generic_category().message(errno));
    return readWireLog(in, file.string());
}

} // namespace pexa::wirelog
