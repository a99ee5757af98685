// SPDX-License-Identifier: MIT
#include "wirelog/WireLogFile.h"

#include "posix/SystemCall.h"
#include "wirelog/WireLogFormat.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace pexa::wirelog {

// Opens the log file and writes text to it through a plain descriptor, without buffering of its
// own. The constructor sends the header through append(), so m_size counts from the first byte,
// and a constructed object has its header written.
WireLogFile::WireLogFile(const std::filesystem::path& file,
                         std::chrono::steady_clock::time_point start)
    : m_path(file)
{
    // Not blocking, so that a FIFO nobody reads fails at once (ENXIO)
    // instead of holding the caller until a reader comes; the writes block.
    m_fd.reset(posix::retryOnInterrupt([&] {
        return ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK,
                      S_IRUSR | S_IWUSR | S_IRGRP | S_IROTH);
    }));
    if (!m_fd)
        throw std::system_error(posix::lastError(), "cannot open wire log " + file.string());
    // Left non-blocking, a write to a full pipe would fail with EAGAIN, which append() would
    // report as an error.
    if (const int flags = ::fcntl(m_fd.get(), F_GETFL);
        flags < 0 || ::fcntl(m_fd.get(), F_SETFL, flags & ~O_NONBLOCK) < 0)
        throw std::system_error(posix::lastError(), "cannot open wire log " + file.string());
    if (const auto written = append(formatHeader(start) + '\n'); !written.succeeded())
        throw std::system_error(written.error(), "cannot write wire log " + file.string());
}

posix::SystemResult WireLogFile::append(std::string_view lines)
{
    while (!lines.empty()) {
        const auto n = posix::retryOnInterrupt(
            [&] { return ::write(m_fd.get(), lines.data(), lines.size()); });
        if (n < 0)
            return posix::SystemResult::failure(posix::lastError());
        lines.remove_prefix(static_cast<std::size_t>(n));
        // Counted per write, so the size stays right when a later one fails: of 100 bytes, 60
        // taken and then an error adds 60.
        m_size += static_cast<std::uint64_t>(n);
    }
    return posix::SystemResult::success();
}

} // namespace pexa::wirelog
