// SPDX-License-Identifier: MIT
#pragma once

#include "capture/CaptureOptions.h"
#include "capture/FrameFolder.h"
#include "capture/JsonLines.h"
#include "capture/ProgressLine.h"
#include "capture/RecordFile.h"
#include "capture/RunClock.h"
#include "capture/RunTally.h"
#include "core/PollRecord.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>

namespace pexa::capture {

// One run of pexa-capture as the polls come in: each poll written to every
// output asked for, the progress line kept up, and at the end the summary,
// the JUnit report and the exit status. Knows nothing of the device: the
// poller tells it what each poll saw. Main thread only.
class CaptureRun : public PollListener
{
public:
    using Clock = std::chrono::steady_clock;

    // Where the run speaks: one-line errors and failed checks (standard
    // error), and the progress line (the terminal, or nowhere).
    struct Streams
    {
        std::FILE* errors;
        std::FILE* terminal = nullptr;
    };

    CaptureRun(CaptureOptions options, RunClock clock, Streams streams);

    // Opens every file and folder the options name, before the device is
    // opened, once their plan is found sound; false once it has said which
    // one failed and why, or what is wrong with the plan.
    bool openOutputs();

    // What the single reads of --get gave; reads a quit request cut short
    // are, as a poll's, neither written nor counted.
    void identRead(const IdentRecord& record, Clock::time_point started);
    void pollDone(const PollRecord& record) override;

    // The recording asked for stopped before the run's end (its console
    // line said why): the run goes on, but ends with BadUsage.
    void recordingCut() { m_recordingCut = true; }

    // Takes the progress line off the terminal before a line is said there.
    void clearProgress();

    // The asked polls are done, the asked time is up, or an output failed.
    bool finished(Clock::time_point now) const;
    // What is left at now of the time --seconds asked for; none without it.
    Clock::duration timeLeft(Clock::time_point now) const;

    // Ends the run at now: the summary line, the JUnit report, every failed
    // check said on errors. Returns the exit status. cause: why the last
    // open failed, when the device is not held at the end.
    ExitStatus finish(DeviceOutcome device, Clock::time_point now,
                      std::optional<OpenCause> cause = std::nullopt);

private:
    void say(const QString& line);
    // Says why path could not be written and stops the run.
    void outputFailed(const QString& path, const QString& reason);
    void write(RecordFile& file, std::string_view record);

    CaptureOptions m_options;
    RunClock m_clock;
    std::FILE* m_errors;
    RecordFile m_lines;
    std::optional<RecordFile> m_csv;
    // The --record file, held from the start so that one the recording
    // could not take is found before the device is opened, and a FIFO's
    // reader waited for there. The recording writes through its own.
    RecordFile m_recording;
    std::optional<FrameFolder> m_frames;
    std::optional<ProgressLine> m_progress;
    RunTally m_tally;
    std::uint64_t m_sequence = 0;
    bool m_outputFailed = false;
    bool m_linesFailed = false;
    bool m_recordingCut = false;
};

} // namespace pexa::capture
