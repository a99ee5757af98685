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

WireLogContents readWireLog(std::istream& in, const std::string& name)
{
    WireLogContents contents;
    LineSource lines(in);
    std::string line;
    const auto fail = [&](const std::string& reason) {
        throw WireLogReadError(name, lines.number(), reason);
    };
    // A writer writes whole lines only: a line without its newline is where
    // it stopped.
    const auto cutOffHere = [&] {
        if (lines.cutOff())
            contents.cutOffLine = lines.number();
        return lines.cutOff();
    };

    if (!lines.next(line) || (line.empty() && lines.cutOff()))
        throw WireLogReadError(name, 1, "empty: not a wire log");
    if (lines.cutOff())
        fail("cut off in its first line");

    if (auto first = parseFirstFormatLine(line)) {
        contents.firstFormat = true;
        contents.start = first->time;
        first->time = {};
        contents.events.push_back({std::move(*first), lines.number()});
        while (lines.next(line) && !cutOffHere()) {
            auto event = parseFirstFormatLine(line);
            if (!event)
                fail("malformed line in a log of pexa-sim's first format");
            event->time -= contents.start;
            contents.events.push_back({std::move(*event), lines.number()});
        }
        return contents;
    }

    ParseFailure failure;
    const auto header = parseHeader(line, failure);
    if (!header)
        fail(failure.reason);
    if (header->version != kFormatVersion)
        fail("unknown version " + std::to_string(header->version) + " (this reader knows " +
             std::to_string(kFormatVersion) + ")");
    contents.start = header->start;
    while (lines.next(line) && !cutOffHere()) {
        auto event = parseLine(line, failure);
        if (!event)
            fail(failure.reason);
        contents.events.push_back({std::move(*event), lines.number()});
    }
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
