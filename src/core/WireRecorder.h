// SPDX-License-Identifier: MIT
#pragma once

#include "posix/Result.h"
#include "serial/LineObserver.h"
#include "wirelog/WireLogFile.h"
#include "wirelog/WireLogWriter.h"

#include <chrono>
#include <cstdint>
#include <span>
#include <string>

#include <termios.h>

namespace pexa {

// Records the held line as a wire log (docs/wire-log.md): told of each byte
// as it crosses the line, of the polls' boundaries and of the open, it
// stamps the event on the spot and hands it to the log's own writing
// thread. Main thread only; the disk is never waited for here.
class WireRecorder final : public LineObserver
{
public:
    // Records into file (WireLogFile::create()), stamping events from the
    // origin its first line names.
    explicit WireRecorder(wirelog::WireLogFile file, wirelog::WireLogWriter::Limits limits = {});

    // The line at path was opened at speed (0 when it was refused) with
    // found as its settings.
    void opened(const std::string& path, unsigned speed, const termios& found);
    void pollStarted(std::uint64_t poll);
    void pollEnded(std::uint64_t poll);

    void hostWrote(std::span<const std::uint8_t> bytes) override;
    void textSent(std::span<const std::uint8_t> bytes) override;
    void deviceSent(std::span<const std::uint8_t> bytes) override;
    void hungUp() override;
    void closed() override;

    const wirelog::WireLogWriter& log() const { return m_log; }
    // Writes what is recorded and ends the log; fails with why it stopped,
    // if it did.
    posix::Result<void, std::string> finish() { return m_log.finish(); }

private:
    wirelog::WireLogEvent stamped(wirelog::WireLogEvent::Kind kind) const;
    void addBytes(wirelog::WireLogEvent::Kind kind, std::span<const std::uint8_t> bytes);

    std::chrono::steady_clock::time_point m_start;
    wirelog::WireLogWriter m_log;
};

} // namespace pexa
