// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace pexa {

class MessageSink;
struct OpenFinding;
struct SerialPortsChange;

// What to tell of a failed open's cause: in a few words (the status bar),
// in a sentence, and the remedy, commands ready to paste. Empty for a cause
// the diagnosis could not tell.
struct OpenAdvice
{
    QString brief;
    QString cause;
    QString remedy;
};

// Every text the core writes to the console, word for word: operators and
// scripts read them, so they are kept exactly and live here, in one place.
// Paths are the bytes the system names a file by. Every outside text (a
// path, a reason, a name) shows as text::printable() gives it, and a path
// inside a command to run as text::shellQuoted() does, so that none can
// make a line of its own or steer a terminal.
// A text about the link is shown at once (an open or a read may follow and
// hold the main thread); a list or a device change shows with the next pass
// of the event loop.
class Messages
{
public:
    explicit Messages(MessageSink& console) : m_console(console) {}

    void attemptingToOpen();
    void portOpened();
    // Why the device at path could not be opened, as the system says it.
    void couldNotOpen(const std::string& path, const std::string& reason);
    // The cause of the failed open, and its remedy: a line each, nothing
    // for an unknown cause.
    void openCause(const OpenFinding& finding);
    static OpenAdvice adviceFor(const OpenFinding& finding);
    void couldNotSetSpeed(unsigned baudRate, const std::string& path);
    void lineNotRaw(const std::vector<std::string>& settings, const std::string& path);
    void adapterHoldsReplies(int milliseconds, const std::string& usbSerialPort);
    void lineMadeRaw(const std::string& path);
    void couldNotMakeLineRaw(const std::string& path, const std::string& reason);
    // Latencies as the adapter's latency_timer gave them, before and after;
    // after is nothing when it could not be read back.
    void lineMadeFast(const std::string& path, int before, std::optional<int> after);
    void couldNotMakeLineFast(const std::string& path, const std::string& reason);
    void anotherProgramHasItOpen(const std::string& path, int pid, const std::string& name);
    // reason is empty when the line merely took nothing more in time.
    void sentInPart(std::size_t written, std::size_t whole, const std::string& reason);
    void listedPort(const std::string& name, const std::string& path);
    void portsAdded(const SerialPortsChange& change);
    void portsRemoved(const SerialPortsChange& change);
    // The wire log could not be created, or stopped while recording (the
    // disk full, or too slow for the line).
    void couldNotRecord(const std::string& file, const std::string& reason);
    void recordingStopped(const std::string& file, const std::string& reason);

private:
    void portsChanged(const char* title, const SerialPortsChange& change);
    void appendAndShow(const QString& text);

    MessageSink& m_console;
};

} // namespace pexa
