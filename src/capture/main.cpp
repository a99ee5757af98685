// SPDX-License-Identifier: MIT
#include "capture/CaptureOptions.h"
#include "capture/CaptureRun.h"

#include <QStringList>

#include <csignal>
#include <cstdio>

#include <unistd.h>

using namespace pexa::capture;

int main(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const CommandLineReading reading = readCaptureCommandLine(arguments);
    if (!reading.run) {
        const bool failed = reading.status != ExitStatus::ChecksHeld;
        std::fputs(reading.answer.toLocal8Bit().constData(), failed ? stderr : stdout);
        if (failed)
            std::fputc('\n', stderr);
        return code(reading.status);
    }
    // A reader that goes away (| head) is a write error to report, not a
    // signal that ends the run before the line is put back.
    std::signal(SIGPIPE, SIG_IGN);
    const CaptureOptions& options = *reading.run;
    CaptureRun run(options, RunClock::startingNow(),
                   {.errors = stderr,
                    .terminal = progressWanted(options.quiet, STDERR_FILENO) ? stderr : nullptr});
    if (!run.openOutputs())
        return code(ExitStatus::BadUsage);
    // The device link and the poll are the core's, which this build does not
    // have yet: the run ends before any open.
    std::fputs("pexa-capture: this build cannot open a device yet\n", stderr);
    return code(run.finish(DeviceOutcome::NotOpened, std::chrono::steady_clock::now()));
}
