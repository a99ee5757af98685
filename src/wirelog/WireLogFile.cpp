// SPDX-License-Identifier: MIT
#include "wirelog/WireLogFile.h"

#include "posix/SystemCall.h"
#include "wirelog/WireLogFormat.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace pexa::wirelog {

posix::Result<WireLogFile, std::system_error>
WireLogFile::create(const std::filesystem::path& file, std::chrono::steady_clock::time_point start)
{
    using Created = posix::Result<WireLogFile, std::system_error>;
    const auto failed = [&](std::error_code why, const char* step) {
        return Created::failure(std::system_error(why, step + file.string()));
    };
    WireLogFile log(file, start);
    // Not blocking, so that a FIFO nobody reads fails at once (ENXIO)
    // instead of holding the caller until a reader comes; the writes block.
    log.m_fd.reset(posix::retryOnInterrupt([&] {
        return ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK,
                      S_IRUSR | S_IWUSR | S_IRGRP | S_IROTH);
    }));
    if (!log.m_fd)
        return failed(posix::lastError(), "cannot open wire log ");
    if (const int flags = ::fcntl(log.m_fd.get(), F_GETFL);
        flags < 0 || ::fcntl(log.m_fd.get(), F_SETFL, flags & ~O_NONBLOCK) < 0)
        return failed(posix::lastError(), "cannot open wire log ");
    if (const auto written = log.append(formatHeader(start) + '\n'); !written.succeeded())
        return failed(written.error(), "cannot write wire log ");
    return Created::success(std::move(log));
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
