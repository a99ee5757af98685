// SPDX-License-Identifier: MIT
#pragma once

#include "posix/Result.h"
#include "wirelog/WireLogEvent.h"
#include "wirelog/WireLogFile.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace pexa::wirelog {

// A wire log written on a thread of its own, so that the thread where the
// events happen never waits for the disk: add() only queues. The thread
// formats and writes what has queued at every flush interval. A queue that
// outgrows its bound (the file takes the lines more slowly than they come)
// or a write that fails stops the log for good: it keeps every line written
// before, and takes no more events.
class WireLogWriter
{
public:
    struct Limits
    {
        // What may wait for the file, counted as the events' own size.
        std::size_t queuedBytes = std::size_t{2} << 20U;
        std::chrono::milliseconds flushInterval{200};
    };

    // Takes over the file (WireLogFile::create(), its first line written)
    // and starts the thread.
    WireLogWriter(WireLogFile file, Limits limits);
    // Writes what is queued and ends the thread; a thread stuck in a write
    // that does not return within a second, or once the log failed, is left
    // to finish on its own.
    ~WireLogWriter();
    WireLogWriter(const WireLogWriter&) = delete;
    WireLogWriter& operator=(const WireLogWriter&) = delete;

    void add(WireLogEvent event);
    // Writes what is queued and ends the thread as the destructor does.
    // Succeeds when the log is whole; else fails with why it stopped, the
    // final write's failure or its taking more than the second included.
    posix::Result<void, std::string> finish();

    // Succeeds while the log takes events; once it has stopped, fails with
    // why, the system's text for a failed write.
    posix::Result<void, std::string> status() const;
    // Bytes in the file so far.
    std::uint64_t size() const;
    const std::filesystem::path& path() const { return m_path; }

private:
    struct Shared;

    std::filesystem::path m_path;
    std::shared_ptr<Shared> m_shared;
};

} // namespace pexa::wirelog
