// SPDX-License-Identifier: MIT
#pragma once

#include "capture/ExitStatus.h"
#include "capture/Verdict.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace pexa::capture {

// The name of standard output among the outputs' files.
inline const QString kStandardOutput = QStringLiteral("-");

// What a run of pexa-capture is asked to do.
struct CaptureOptions
{
    QString device;                // as argumentText() holds it (platform/CommandLine.h)
    std::optional<int> polls;      // stop after this many polls
    std::optional<double> seconds; // stop once this long has passed
    bool get = false;              // read registers 0 and 1 once, before polling
    std::optional<QString> send;   // a line to send (plus CR) before polling
    std::optional<QString> output; // JSON Lines; standard output without it
    std::optional<QString> csv;    // kStandardOutput when -o names a file
    std::optional<QString> frames; // a folder
    std::optional<QString> junit;
    std::optional<QString> record; // a wire log of the line
    bool quiet = false;
    bool lowLatency = false; // ask an FTDI adapter's driver for low latency at every open
    Thresholds thresholds;
};

// The command line read: either a run, or an answer to give and end with.
struct CommandLineReading
{
    std::optional<CaptureOptions> run;
    ExitStatus status = ExitStatus::ChecksHeld;
    // For standard output after --help or --version; for standard error
    // (one line) after a wrong command line.
    QString answer;
};

// arguments as main() has them, the program's name first, each decoded by
// argumentText() (platform/CommandLine.h) so that no byte is lost.
CommandLineReading readCaptureCommandLine(const QStringList& arguments);

// What --help prints: the options and the exit statuses.
QString captureHelp();

} // namespace pexa::capture
