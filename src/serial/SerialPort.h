// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include <termios.h>

namespace pexa {

// One serial device node, opened by path. Not thread-safe: every call comes
// from the thread that owns the handle (pexa's main thread).
//
// Line settings: open() reads the node's termios twice, into the settings
// found at open and into a working copy. setSpeed() changes only the speed of
// the working copy and commitSettings() applies the whole copy at once
// (TCSANOW). close() puts back the settings found at open. Nothing else on
// the line is touched: no flush, no break, no modem-control line.
class SerialPort
{
public:
    using Seconds = std::chrono::duration<double>;

    // A handle that is not open. The name and type are labels only.
    SerialPort(std::string path, std::string name, std::string type);
    ~SerialPort(); // closes an open handle, restoring its settings
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    const std::string& path() const { return m_path; }
    const std::string& name() const { return m_name; }
    const std::string& type() const { return m_type; }
    bool isOpen() const { return m_fd >= 0; }
    int fileDescriptor() const { return m_fd; }
    Seconds readTimeout() const { return m_readTimeout; }

    // The node the path led to at open (symbolic links followed), so a
    // removal reported for /dev/ttyUSB0 can be matched to a handle opened
    // through a /dev/serial/by-id link. Empty when the open failed.
    const std::string& resolvedPath() const { return m_resolvedPath; }

    // Opens read-write, without becoming the controlling terminal, without an
    // exclusive lock, and blocking for all I/O after the open itself. Fails
    // with ENOTTY for a node that has no line settings (it is then closed
    // again). Returns an empty error_code on success.
    std::error_code open();

    // Restores the settings found at open and closes; does nothing when not
    // open.
    void close();

    // Sets input and output speed in the working copy (baud: e.g. 57600).
    // On failure sets the error mark and returns false.
    bool setSpeed(unsigned baud);
    // Applies the working copy at once unless the error mark is set; on
    // failure sets the mark. Returns whether the copy reached the line.
    bool commitSettings();
    // Set by a failed setSpeed() or commitSettings(); never cleared.
    bool hasSettingsError() const { return m_settingsError; }

    const termios& settingsAtOpen() const { return m_settingsAtOpen; }
    const termios& workingSettings() const { return m_workingSettings; }

    // One write() of all bytes; not continued when it takes fewer, not
    // repeated when it fails. Returns whether all bytes were taken. Does not
    // wait for the bytes to leave the line.
    bool write(std::span<const std::uint8_t> bytes);
    bool write(const std::string& utf8Text);

    // Reads up to maxBytes. Each wait for input lasts up to a full read
    // time-out; the read ends when maxBytes have come, when a wait passes
    // without input, or once a time-out has elapsed since the read began.
    // Gives the bytes taken (1 to maxBytes) or nothing: nothing when no byte
    // came, and nothing after a line failure (hang-up, end of input, failed
    // poll or read), even if bytes had been taken. Never an empty vector.
    std::optional<std::vector<std::uint8_t>> read(std::size_t maxBytes);

    // Whether a read found the line hung up (POLLHUP, end of input, EIO):
    // the device behind the handle has gone. A mere time-out does not set it.
    bool hasHungUp() const { return m_hungUp; }

    // "<SerialPort: address: 0x..., name: ..., path: ..., type: ...,
    //  fileHandle: ..., fileDescriptor: N>"
    std::string description() const;

private:
    std::string m_path;
    std::string m_name;
    std::string m_type;
    std::string m_resolvedPath;
    Seconds m_readTimeout{1.0};
    int m_fd = -1;
    termios m_settingsAtOpen{};
    termios m_workingSettings{};
    bool m_settingsError = false;
    bool m_hungUp = false;
};

} // namespace pexa
