// SPDX-License-Identifier: MIT
#include "capture/CaptureFrontEnd.h"
#include "capture/CaptureOptions.h"
#include "capture/CaptureRun.h"
#include "core/DeviceSession.h"
#include "platform/Clock.h"
#include "platform/CommandLine.h"
#include "platform/QuitSignals.h"
#include "posix/QuitDeadline.h"
#include "serial/SerialPort.h"
#include "serial/SerialPortList.h"
#include "text/PrintableText.h"

#include <QCoreApplication>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <optional>

#include <unistd.h>

using namespace pexa;
using namespace pexa::capture;

namespace {
// A device away this long in a row ends a run that no time limits.
constexpr auto kLongestAbsence = std::chrono::seconds(10);
// How often the loop looks at the device's absence, when it must.
constexpr auto kAbsenceWatchInterval = std::chrono::seconds(1);

// Hands each poll to the run, and ends the loop once the run is over.
class RunListener : public PollListener
{
public:
    RunListener(CaptureRun& run, std::function<void()> stop) : m_run(run), m_stop(std::move(stop))
    {
    }
    void pollDone(const PollRecord& record) override
    {
        if (!record.cutShort)
            m_run.pollDone(record);
        if (m_run.finished(std::chrono::steady_clock::now()))
            m_stop();
    }

private:
    CaptureRun& m_run;
    std::function<void()> m_stop;
};

ExitStatus pollDevice(const CaptureOptions& options, CaptureRun& run)
{
    const CaptureFrontEnd frontEnd(stderr, [&run] { run.clearProgress(); });
    SerialPortList portList; // not started: a run reports no devices coming and going
    DeviceSession* polling = nullptr;
    const auto stop = [&] {
        polling->run(false);
        QCoreApplication::quit();
    };
    RunListener listener(run, stop);
    DeviceSession session(
        AppServices{Clock::system(), portList, SerialPort::kStandardReadTimeout, &listener},
        frontEnd.sinks());
    polling = &session;

    // Before the open, so that the log holds it and the line's settings.
    // Polling goes on when the recording stops; the status says it.
    if (options.record &&
        !session.startRecording(options.record->toStdString(), [&run] { run.recordingCut(); })
             .succeeded())
        return ExitStatus::BadUsage;
    // The asked time cuts the read in flight as a quit signal does, rather
    // than wait for the poll to end: a silent device's takes 8 s. Stopped
    // once the run ends otherwise, so that the close is not cut.
    std::optional<posix::QuitDeadline> timeUp;
    if (options.seconds) {
        const auto now = std::chrono::steady_clock::now();
        timeUp.emplace(now + run.timeLeft(now));
    }
    // The log ends with the line's close, and the summary's status says
    // whether the file took it all. The run's time ends before both: a file
    // slow to take the last of the log would make a slow device of it.
    const auto finish = [&](DeviceOutcome device) {
        timeUp.reset();
        const auto end = std::chrono::steady_clock::now();
        session.closeDevice();
        if (!session.stopRecording())
            run.recordingCut();
        return run.finish(device, end,
                          device == DeviceOutcome::Held ? std::nullopt
                                                        : frontEnd.link().openCause());
    };
    if (!session.open(argumentBytes(options.device)).succeeded())
        return finish(DeviceOutcome::NotOpened);
    if (options.lowLatency)
        session.makeEveryLineFast();
    if (options.send)
        session.send(*options.send);
    if (options.get) {
        const auto started = std::chrono::steady_clock::now();
        if (const GetResult ident = session.get(); ident.opened.succeeded())
            run.identRead(ident.record, started);
    }
    // The asked time ends the loop even while no poll comes to end it, and
    // where no quit request can be waited on; so does a device gone for good
    // from a run asked only for a number of polls, which no poll would ever
    // make up. Polls end it themselves otherwise: nothing else wakes the loop
    // between them.
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.setTimerType(Qt::PreciseTimer);
    QObject::connect(&deadline, &QTimer::timeout, stop);
    if (options.seconds)
        deadline.start(std::chrono::ceil<std::chrono::milliseconds>(
            run.timeLeft(std::chrono::steady_clock::now())));
    QTimer absence;
    QObject::connect(&absence, &QTimer::timeout, [&] {
        if (frontEnd.link().awayFor(std::chrono::steady_clock::now()) >= kLongestAbsence)
            stop();
    });
    if (options.polls && !options.seconds)
        absence.start(kAbsenceWatchInterval);
    session.run(true);
    if (!run.finished(std::chrono::steady_clock::now()))
        QCoreApplication::exec();
    session.run(false);
    return finish(frontEnd.link().held() ? DeviceOutcome::Held : DeviceOutcome::Lost);
}
} // namespace

int main(int argc, char** argv)
{
    const CommandLineReading reading = readCaptureCommandLine(argumentTexts(argc, argv));
    if (!reading.run) {
        const bool failed = reading.status != ExitStatus::ChecksHeld;
        // A refusal quotes what was given: shown so that it cannot steer the
        // terminal.
        const std::string answer = argumentBytes(reading.answer);
        std::fputs(failed ? text::printable(answer).c_str() : answer.c_str(),
                   failed ? stderr : stdout);
        if (failed)
            std::fputc('\n', stderr);
        return code(reading.status);
    }
    // A reader that goes away (| head) or a file at the size limit (ulimit
    // -f) is a write error to report, not a signal that ends the run before
    // the line is put back.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    const CaptureOptions& options = *reading.run;
    CaptureRun run(options, RunClock::startingNow(),
                   {.errors = stderr,
                    .terminal = progressWanted(options.quiet, STDERR_FILENO) ? stderr : nullptr});
    if (!run.openOutputs())
        return code(ExitStatus::BadUsage);
    QCoreApplication app(argc, argv);
    ExitStatus status{};
    {
        const QuitSignals quitSignals(app);
        status = pollDevice(options, run);
    } // the device is closed and its line put back here
    QuitSignals::endAsTheSignalAsked();
    return code(status);
}
