// SPDX-License-Identifier: MIT
#include "wirelog/WireLogStream.h"

#include "wirelog/WireLogFormat.h"

#include "posix/SystemCall.h"
#include "posix/UniqueFd.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace pexa::wirelog {

namespace {

// Large enough that a read costs little next to parsing what it brings.
constexpr std::size_t kReadSize = std::size_t{64} * 1024;

const std::string kCannotRead = "cannot read the wire log";

// A file's bytes up to end: what a writer adds past it is not read.
class FileBytes final : public ByteSource
{
public:
    FileBytes(posix::UniqueFd fd, std::string name, std::uint64_t end)
        : m_fd(std::move(fd)), m_name(std::move(name)), m_end(end)
    {
    }
    std::size_t read(std::span<char> into) override
    {
        const auto wanted = static_cast<std::size_t>(
            std::min<std::uint64_t>(into.size(), m_end - std::min(m_end, m_offset)));
        const auto got =
            posix::retryOnInterrupt([&] { return ::read(m_fd.get(), into.data(), wanted); });
        if (got < 0)
            throw WireLogReadError(m_name, 0, posix::lastErrorIn(kCannotRead));
        m_offset += static_cast<std::uint64_t>(got);
        return static_cast<std::size_t>(got);
    }
    void seek(std::uint64_t offset) override
    {
        if (::lseek(m_fd.get(), static_cast<off_t>(offset), SEEK_SET) < 0)
            throw WireLogReadError(m_name, 0, posix::lastErrorIn(kCannotRead));
        m_offset = offset;
    }

private:
    posix::UniqueFd m_fd;
    std::string m_name;
    std::uint64_t m_end;
    std::uint64_t m_offset = 0;
};

class StreamBytes final : public ByteSource
{
public:
    StreamBytes(std::istream& in, std::string name) : m_in(in), m_name(std::move(name)) {}
    std::size_t read(std::span<char> into) override
    {
        m_in.read(into.data(), static_cast<std::streamsize>(into.size()));
        if (m_in.bad())
            throw WireLogReadError(m_name, 0, kCannotRead);
        return static_cast<std::size_t>(m_in.gcount());
    }
    void seek(std::uint64_t offset) override
    {
        m_in.clear();
        if (!m_in.seekg(static_cast<std::streamoff>(offset)))
            throw WireLogReadError(m_name, 0, kCannotRead);
    }

private:
    std::istream& m_in;
    std::string m_name;
};

// What a file that is neither a log nor a directory is, for the refusal.
std::string kindOfFile(mode_t mode)
{
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISCHR(mode))
        return "a character device";
    if (S_ISBLK(mode))
        return "a block device";
    if (S_ISSOCK(mode))
        return "a socket";
    return "not a regular file";
}

} // namespace

WireLogStream WireLogStream::open(const std::filesystem::path& file)
{
    return open(file, Extent::ToItsEnd);
}

WireLogStream WireLogStream::open(const std::filesystem::path& file, Extent extent)
{
    return WireLogStream(LineReader::open(file, extent));
}

LineReader LineReader::open(const std::filesystem::path& file, Extent extent)
{
    const std::string name = file.string();
    // Not blocking, so that a FIFO without a writer is refused rather than
    // waited for; a regular file's reads never block either way.
    posix::UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    struct stat status
    {
    };
    if (!fd || ::fstat(fd.get(), &status) != 0)
        throw WireLogReadError(name, 0, posix::lastErrorIn(kCannotRead));
    if (S_ISDIR(status.st_mode))
        throw WireLogReadError(name, 0, "is a directory, not a wire log");
    if (!S_ISREG(status.st_mode))
        throw WireLogReadError(name, 0,
                               "is " + kindOfFile(status.st_mode) +
                                   ", not a file: a wire log is read from a file");
    const std::uint64_t end = extent == Extent::AsItStands
                                  ? static_cast<std::uint64_t>(status.st_size)
                                  : std::numeric_limits<std::uint64_t>::max();
    return {std::make_unique<FileBytes>(std::move(fd), name, end), name};
}

LineReader::LineReader(std::unique_ptr<ByteSource> source, std::string name)
    : m_source(std::move(source)), m_name(std::move(name)), m_buffer(kLongestLine + 1 + kReadSize)
{
}

WireLogStream::WireLogStream(std::istream& in, const std::string& name)
    : WireLogStream(std::make_unique<StreamBytes>(in, name), name)
{
}

WireLogStream::WireLogStream(std::unique_ptr<ByteSource> source, std::string name)
    : WireLogStream(LineReader(std::move(source), std::move(name)))
{
}

WireLogStream::WireLogStream(LineReader reader)
    : m_reader(std::move(reader)), m_lines(m_reader.name())
{
    takeFirstLine();
}

void WireLogStream::fail(std::size_t line, const std::string& reason) const
{
    throw WireLogReadError(m_reader.name(), line, reason);
}

void WireLogStream::takeFirstLine()
{
    const auto line = m_reader.next();
    if (!line && !m_reader.cutOffLine())
        fail(1, "empty: not a wire log");
    if (!line)
        fail(1, "cut off in its first line");
    m_firstEvent = m_lines.take(*line);
}

std::optional<RecordedEvent> WireLogStream::next()
{
    if (m_firstEvent) {
        m_lastPosition = {0, 0, m_firstEvent->event.time};
        return std::exchange(m_firstEvent, std::nullopt);
    }
    // A writer writes whole lines only: a line without its newline is where
    // it stopped, and is left out.
    for (;;) {
        const Position at{m_reader.offset(), m_reader.lineCount(), {}};
        const auto line = m_reader.next();
        if (!line)
            return std::nullopt;
        if (auto event = m_lines.take(*line)) {
            m_lastPosition = at;
            m_lastPosition.time = event->event.time;
            return event;
        }
    }
}

void WireLogStream::seek(const Position& at)
{
    m_reader.seek({at.offset, at.linesBefore});
    m_firstEvent.reset();
    m_lines.resume(at.linesBefore, at.time);
}

void LineReader::seek(const LineStart& at)
{
    m_source->seek(at.offset);
    m_begin = m_end = m_scanned = 0;
    m_atEnd = false;
    m_offset = at.offset;
    m_lineCount = at.linesBefore;
    m_cutOffLine.reset();
}

std::optional<std::string_view> LineReader::next()
{
    for (;;) {
        char* const data = m_buffer.data();
        const auto* newline = static_cast<const char*>(
            std::memchr(data + m_begin + m_scanned, '\n', m_end - m_begin - m_scanned));
        if (newline != nullptr) {
            const std::string_view line(data + m_begin,
                                        static_cast<std::size_t>(newline - data) - m_begin);
            if (line.size() > kLongestLine)
                break;
            m_begin += line.size() + 1;
            m_offset += line.size() + 1;
            m_scanned = 0;
            ++m_lineCount;
            return line;
        }
        m_scanned = m_end - m_begin;
        if (m_scanned > kLongestLine)
            break;
        if (m_atEnd) {
            if (m_scanned > 0)
                m_cutOffLine = m_lineCount + 1;
            return std::nullopt;
        }
        std::memmove(data, data + m_begin, m_scanned);
        m_begin = 0;
        m_end = m_scanned;
        const auto got = m_source->read(std::span(data + m_end, m_buffer.size() - m_end));
        m_atEnd = got == 0;
        m_end += got;
    }
    throw WireLogReadError(m_name, m_lineCount + 1,
                           "longer than " + std::to_string(kLongestLine) +
                               " bytes, the longest line of a wire log");
}

} // namespace pexa::wirelog
