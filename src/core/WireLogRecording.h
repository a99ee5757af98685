// SPDX-License-Identifier: MIT
#pragma once

#include "posix/SystemResult.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace pexa {

class Messages;
class Timer;
class WireRecorder;

// The wire log recording's life: started into a file, watched while it runs,
// stopped by the operator, by a file that falls behind or fails, or at the
// end, with one console line for a failure. Its recorder goes to what
// records the line as it starts, and is taken back as it stops. Main thread
// only.
class WireLogRecording
{
public:
    // Hands the running recorder to what records the line; nullptr as it
    // stops.
    using Attach = std::function<void(WireRecorder*)>;

    WireLogRecording(Messages& messages, Attach attach);
    // Writes what is recorded and closes the log, saying a failure of the
    // last write, which no watch is left to see. What attach was given
    // recorded its last line before this.
    ~WireLogRecording();
    WireLogRecording(const WireLogRecording&) = delete;
    WireLogRecording& operator=(const WireLogRecording&) = delete;

    // Records into a wire log at file from now on, replacing a recording
    // that runs. A file that cannot be created is said in the console. When
    // the file falls behind or fails, the recording stops with one console
    // line and stopped is called.
    posix::SystemResult start(const std::filesystem::path& file, std::function<void()> stopped);
    // Writes what is recorded and closes the log, saying in the console why
    // it stopped if it did; false then. Does nothing when none runs.
    bool stop();
    // Bytes in the running recording's file, or nothing when none runs.
    std::optional<std::uint64_t> recordedBytes() const;

private:
    void watch();

    struct End
    {
        Messages* messages = nullptr;
        void operator()(WireRecorder* recorder) const;
    };

    Messages& m_messages;
    Attach m_attach;
    std::unique_ptr<WireRecorder, End> m_recorder;
    std::function<void()> m_stopped;
    std::shared_ptr<Timer> m_watch;
};

} // namespace pexa
