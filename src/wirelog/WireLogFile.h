// SPDX-License-Identifier: MIT
#pragma once

#include "posix/SystemResult.h"
#include "posix/UniqueFd.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string_view>

namespace pexa::wirelog {

// The file a wire log goes to: created afresh with the first line, then
// appended to in whole lines. It does no formatting (see WireLogFormat.h),
// so a recorder can format where the events happen and leave the writes to
// a thread of its own. Not thread-safe: one writer at a time.
class WireLogFile
{
public:
    // Creates or truncates the file and writes the first line, naming start
    // as the origin of the events' times; throws std::system_error naming the
    // file when it cannot.
    WireLogFile(const std::filesystem::path& file, std::chrono::steady_clock::time_point start);

    // Writes lines (each ending in a newline) in one go, retrying short
    // writes, so that a reader of the file never sees half a line while the
    // writer lives. Returns the system's reason when the file takes no more;
    // what got out of lines before that stays.
    posix::SystemResult append(std::string_view lines);

    const std::filesystem::path& path() const { return m_path; }
    // Bytes in the file so far, the first line included.
    std::uint64_t size() const { return m_size; }

private:
    std::filesystem::path m_path;
    posix::UniqueFd m_fd;
    std::uint64_t m_size = 0;
};

} // namespace pexa::wirelog
