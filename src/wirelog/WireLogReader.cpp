// SPDX-License-Identifier: MIT
#include "wirelog/WireLogReader.h"

#include "wirelog/WireLogFormat.h"
#include "wirelog/WireLogStream.h"

#include "text/PrintableText.h"

namespace pexa::wirelog {

WireLogReadError::WireLogReadError(std::string file, std::size_t line, const std::string& reason)
    : std::runtime_error(text::printable(file) + (line > 0 ? ":" + std::to_string(line) : "") +
                         ": " + text::printable(reason)),
      m_file(std::move(file)), m_line(line)
{
}

WireLogLines::WireLogLines(std::string name) : m_name(std::move(name)) {}

void WireLogLines::resume(std::size_t lines, std::chrono::microseconds time)
{
    m_line = lines;
    m_last = time;
    m_lastLine = lines;
}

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

namespace {
WireLogContents readWhole(WireLogStream stream)
{
    WireLogContents contents;
    while (auto event = stream.next())
        contents.events.push_back(std::move(*event));
    contents.cutOffLine = stream.cutOffLine();
    contents.start = stream.start();
    contents.firstFormat = stream.firstFormat();
    return contents;
}
} // namespace

WireLogContents readWireLog(std::istream& in, const std::string& name)
{
    return readWhole(WireLogStream(in, name));
}

WireLogContents readWireLog(const std::filesystem::path& file)
{
    return readWhole(WireLogStream::open(file));
}

} // namespace pexa::wirelog
