// SPDX-License-Identifier: MIT
#pragma once

#include "posix/Result.h"
#include "posix/SystemResult.h"
#include "posix/UniqueFd.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace pexa::wirelog {

// The file a wire log goes to: created afresh with the first line, then
// appended to in whole lines. It does no formatting (see WireLogFormat.h),
// so a recorder can format where the events happen and leave the writes to
// a thread of its own. Not thread-safe: one writer at a time.
class WireLogFile
{
public:
    // Creates or truncates the file and writes the first line, naming start
    // as the origin of the events' times; fails naming the file ("cannot open
    // wire log run.log: Permission denied") when it cannot.
    static posix::Result<WireLogFile, std::system_error>
    create(const std::filesystem::path& file, std::chrono::steady_clock::time_point start);

    // Writes lines (each ending in a newline) in one go, retrying short
    // writes, so that a reader of the file never sees half a line while the
    // writer lives. Returns the system's reason when the file takes no more;
    // what got out of lines before that stays.
    posix::SystemResult append(std::string_view lines);

    const std::filesystem::path& path() const { return m_path; }
    // The origin of the events' times, as the first line names it.
    std::chrono::steady_clock::time_point start() const { return m_start; }
    // Bytes in the file so far, the first line included.
    std::uint64_t size() const { return m_size; }

private:
    WireLogFile(const std::filesystem::path& file, std::chrono::steady_clock::time_point start)
        : m_path(file), m_start(start)
    {
    }

    std::filesystem::path m_path;
    std::chrono::steady_clock::time_point m_start;
    posix::UniqueFd m_fd;
    std::uint64_t m_size = 0;
};

} // namespace pexa::wirelog
