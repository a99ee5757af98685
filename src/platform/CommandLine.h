// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <string>

namespace pexa {

// What pexa's command line asks for.
struct CommandLine
{
    // Set when pexa should end at once with this status: after --help or
    // --version (printed to stdout) or a wrong command line (said on stderr).
    std::optional<int> exitStatus;
    // The device the Device field starts with, when one was named: the
    // bytes given, which need not be UTF-8.
    std::optional<std::string> device;
    // How many hours of polls the history keeps, the oldest going first.
    double historyHours = kDefaultHistoryHours;

    static constexpr double kDefaultHistoryHours = 1;
    // At 25 MB an hour, the memory pexa takes at its start.
    static constexpr double kMostHistoryHours = 24;
};

// A command-line argument as text that keeps every byte of it: its UTF-8 is
// decoded, and each byte that is not UTF-8 is held as the lone surrogate
// U+DC80 + (byte - 0x80), which no decoded text holds. argumentBytes gives
// the bytes back exactly, so a path that is not UTF-8 still opens.
QString argumentText(const char* argument);
std::string argumentBytes(const QString& text);
// argv as argumentText decodes it, the program's name first.
QStringList argumentTexts(int argc, char** argv);

// Reads the command line before any display is needed:
// pexa [--help | --version] [--history-hours N] [DEVICE].
CommandLine readCommandLine(int argc, char** argv);

} // namespace pexa
