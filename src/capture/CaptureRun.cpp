// SPDX-License-Identifier: MIT
#include "capture/CaptureRun.h"

#include "capture/CsvRows.h"
#include "capture/JunitReport.h"
#include "capture/OutputPlan.h"
#include "platform/CommandLine.h"
#include "platform/FileSaver.h"
#include "protocol/DeviceProtocol.h"
#include "text/PrintableText.h"

#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <string>

namespace pexa::capture {

// Turns a stream of polls into files, a progress line and an exit status. openOutputs comes first,
// then pollDone for each poll, with finished and timeLeft telling the caller when to stop, and
// finish last. m_outputFailed ties these together: the first output that fails sets it, after
// which pollDone ignores further polls, finished returns true and finish ends with BadUsage. The
// progress line exists only when a terminal stream was given, so each use of it is guarded.
CaptureRun::CaptureRun(CaptureOptions options, RunClock clock, Streams streams)
    : m_options(std::move(options)), m_clock(clock), m_errors(streams.errors)
{
    if (streams.terminal)
        m_progress.emplace(streams.terminal, m_options.polls);
}

void CaptureRun::clearProgress()
{
    if (m_progress)
        m_progress->clear();
}

void CaptureRun::say(const QString& line)
{
    clearProgress();
    // A line names paths as given: shown so that none can forge a line.
    const std::string shown = text::printable(argumentBytes(line));
    std::fprintf(m_errors, "pexa-capture: %s\n", shown.c_str());
    std::fflush(m_errors);
}

void CaptureRun::outputFailed(const QString& path, const QString& reason)
{
    say(QStringLiteral("couldn't write %1: %2").arg(path, reason));
    m_outputFailed = true;
}

void CaptureRun::write(RecordFile& file, std::string_view record)
{
    if (m_outputFailed)
        return;
    if (const auto appended = file.append(record); !appended.succeeded()) {
        m_linesFailed = &file == &m_lines;
        outputFailed(file.name(), appended.error());
    }
}

bool CaptureRun::openOutputs()
{
    if (const auto plan = outputPlanRefusal(m_options); !plan.succeeded()) {
        say(plan.error());
        return false;
    }
    const auto opened = [this](const QString& path, const posix::Result<void, QString>& result) {
        if (!result.succeeded())
            outputFailed(path, result.error());
        return result.succeeded();
    };
    const auto openFile = [&](RecordFile& file, const QString& path) {
        return opened(path, file.open(path, [&] {
            say(QStringLiteral("waiting for a program to read the FIFO %1").arg(path));
        }));
    };
    // The report is written at the end; a target or a folder that would
    // refuse it is better found before the run, and before any other output
    // is made, than after it.
    if (m_options.junit) {
        const QFileInfo report(*m_options.junit);
        auto replaceable = refusalToReplace(*m_options.junit);
        if (report.isDir())
            replaceable = posix::Result<void, QString>::failure(QStringLiteral("Is a directory"));
        else if (replaceable.succeeded())
            replaceable = folderTakesNewFile(report.absolutePath());
        if (!opened(*m_options.junit, replaceable))
            return false;
    }
    if (m_options.output && !openFile(m_lines, *m_options.output))
        return false;
    if (m_options.csv) {
        m_csv.emplace();
        if (*m_options.csv != kStandardOutput && !openFile(*m_csv, *m_options.csv))
            return false;
        write(*m_csv, csvHeader());
    }
    if (m_options.record && !openFile(m_recording, *m_options.record))
        return false;
    if (m_options.frames) {
        m_frames.emplace();
        if (!opened(*m_options.frames, m_frames->open(*m_options.frames)))
            return false;
    }
    return !m_outputFailed;
}

void CaptureRun::identRead(const IdentRecord& record, Clock::time_point started)
{
    if (m_outputFailed || record.cutShort)
        return;
    m_tally.add(record);
    write(m_lines,
          getLine({record.registers[0].value, record.registers[1].value}, started, m_clock));
}

void CaptureRun::pollDone(const PollRecord& record)
{
    if (m_outputFailed)
        return;
    ++m_sequence;
    m_tally.add(record);
    write(m_lines, pollLine(m_sequence, record, m_clock));
    if (m_csv)
        write(*m_csv, csvRow(m_sequence, record, m_clock));
    if (m_frames && !m_outputFailed && record.frame.size() == protocol::kFrameSize) {
        if (const auto saved = m_frames->save(m_sequence, record.frame); !saved.succeeded())
            outputFailed(m_frames->fileFor(m_sequence), saved.error());
    }
    if (m_progress) {
        const auto end = record.started + record.duration;
        m_progress->update({.polls = m_tally.polls(),
                            .pollsPerSecond = pollRate(m_tally.polls(), end - m_clock.start()),
                            .shortFrames = m_tally.shortFrames(),
                            .timedOutReads = m_tally.timedOutReads()},
                           end);
    }
}

bool CaptureRun::finished(Clock::time_point now) const
{
    if (m_outputFailed)
        return true;
    if (m_options.polls && m_tally.polls() >= *m_options.polls)
        return true;
    // The test of seconds must come first: timeLeft also returns zero when no time was asked for,
    // and the run would end at once.
    return m_options.seconds && timeLeft(now) <= Clock::duration::zero();
}

CaptureRun::Clock::duration CaptureRun::timeLeft(Clock::time_point now) const
{
    if (!m_options.seconds)
        return Clock::duration::zero();
    const auto asked = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(*m_options.seconds));
    // Never negative: with 10 s asked, 4 s passed leaves 6 s, and 12 s passed leaves zero.
    return std::max(Clock::duration::zero(), asked - (now - m_clock.start()));
}

ExitStatus CaptureRun::finish(DeviceOutcome device, Clock::time_point now,
                              std::optional<OpenCause> cause)
{
    if (m_progress)
        m_progress->finish();
    const RunFigures figures = m_tally.figures(now - m_clock.start());
    const std::vector<CheckResult> checks = evaluateChecks(m_options.thresholds, figures);
    ExitStatus status = exitStatusFor(device, checks);
    if (m_options.junit) {
        const QByteArray report =
            junitReport(m_options.device, device, checks, figures.seconds, cause);
        if (const auto saved = saveWholeFile(*m_options.junit, report); !saved.succeeded())
            outputFailed(*m_options.junit, saved.error());
    }
    if (m_outputFailed || m_recordingCut)
        status = ExitStatus::BadUsage;
    // A file that failed takes no more: it keeps its whole polls.
    if (!m_linesFailed) {
        if (const auto appended =
                m_lines.append(summaryLine(figures, checks, device, status, cause));
            !appended.succeeded()) {
            outputFailed(m_lines.name(), appended.error());
            status = ExitStatus::BadUsage;
        }
    }
    if (device == DeviceOutcome::Lost)
        say(QStringLiteral("the device was lost and did not come back"));
    for (const CheckResult& check : checks) {
        if (!check.held)
            say(QStringLiteral("check failed: %1")
                    .arg(QString::fromStdString(check.description())));
    }
    return status;
}

} // namespace pexa::capture
