// SPDX-License-Identifier: MIT
#pragma once

#include "posix/SystemResult.h"
#include "posix/UniqueFd.h"
#include "serial/IoEnding.h"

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

class LineObserver;

struct ReadResult
{
    // 1 to maxBytes bytes in arrival order, or nothing: nothing when no
    // byte came, and nothing after a hang-up or failure even if bytes had
    // been taken (they are lost). Never an empty vector.
    std::optional<std::vector<std::uint8_t>> bytes;
    IoEnding ending = IoEnding::Failed;
    std::error_code error; // set for HungUp (when the line said why) and Failed
    // When the read took its first byte, so that the wait for a reply to
    // start can be told from the time its bytes took; nothing when none came.
    std::optional<std::chrono::steady_clock::time_point> firstByteAt;
};

struct WriteResult
{
    std::size_t written = 0; // bytes the line took, from the first on
    IoEnding ending = IoEnding::Failed;
    std::error_code error; // set unless Complete; std::errc::timed_out for TimedOut
};

// One serial device node, opened by path. Not thread-safe: every call comes
// from the thread that owns the handle (pexa's main thread).
//
// Line settings: open() reads the node's termios twice, into the settings
// found at open and into a working copy. setSpeed() changes only the speed of
// the working copy and commitSettings() applies the whole copy at once
// (TCSANOW). close() puts back the settings found at open.
//
// open() discards the input already waiting on the line: bytes that came
// before the open (another program's unread replies, a poll cut off when
// pexa was killed) are no replies to this handle's requests, and read as
// one they would shift every reply after them. Output is never flushed, and
// nothing else on the line is touched: no break, no modem-control line.
class SerialPort
{
public:
    using Seconds = std::chrono::duration<double>;
    // What pexa gives every read, and every write, on a device it drives.
    static constexpr Seconds kStandardReadTimeout{1.0};

    // A handle that is not open. The name and type are labels only; every
    // wait for the line lasts up to readTimeout.
    SerialPort(std::string path, std::string name, std::string type,
               Seconds readTimeout = kStandardReadTimeout);
    ~SerialPort(); // closes an open handle, restoring its settings
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    const std::string& path() const { return m_path; }
    const std::string& name() const { return m_name; }
    const std::string& type() const { return m_type; }
    bool isOpen() const { return static_cast<bool>(m_fd); }
    int fileDescriptor() const { return m_fd.get(); }
    Seconds readTimeout() const { return m_readTimeout; }

    // The node the path led to at open (symbolic links followed), so a
    // removal reported for /dev/ttyUSB0 can be matched to a handle opened
    // through a /dev/serial/by-id link. Empty when the open failed.
    const std::string& resolvedPath() const { return m_resolvedPath; }

    // Opens read-write, without becoming the controlling terminal, without an
    // exclusive lock, and blocking after the open itself except while a read or
    // a write lasts, with the input waiting on the line discarded. Fails
    // with ENOTTY for a node that has no line settings (it is then closed
    // again), and with EINVAL, opening nothing, for a path holding a NUL
    // byte (the system would open the text before it: another node).
    // Opening a handle already open succeeds at once.
    posix::SystemResult open();

    // Restores the settings found at open, and the serial-info flags found
    // before askLowLatency() changed them, and closes; does nothing when not
    // open. Never blocks, even on a line whose output is stopped. Closed
    // either way, it fails when the line is there but would not take back
    // what it had (the first refusal). A line that hung up, or answers as a
    // gone one does (EIO, ENODEV), left with its device: with nothing to put
    // back, that is no failure.
    posix::SystemResult close();

    // Sets input and output speed in the working copy (baud: e.g. 57600).
    // Fails with EINVAL for a rate that has no termios speed, and sets the
    // error mark.
    posix::SystemResult setSpeed(unsigned baud);
    // Applies the working copy at once, and succeeds once it reached the
    // line. Fails unless the handle is open (EBADF); with the error mark set,
    // fails for the mark's reason and applies nothing; when the line refuses
    // the copy, sets the mark.
    posix::SystemResult commitSettings();
    // Applies these settings to the line at once and makes them the working
    // copy; the settings found at open stay what close() restores. Fails
    // with EBADF when not open. Neither reads nor sets the error mark.
    posix::SystemResult applySettings(const termios& settings);
    // Asks the driver to hand received bytes over at once rather than hold
    // them (the serial-info low-latency flag, which an FTDI adapter's driver
    // honours for any user by setting its latency timer to 1 ms). The flags
    // found before the first ask are what close() puts back. Fails with
    // EBADF when not open, else with the driver's reason (ENOTTY for a line
    // without serial info, EPERM or EINVAL where the driver refuses).
    posix::SystemResult askLowLatency();
    // Set by a failed setSpeed() or commitSettings(); never cleared.
    bool hasSettingsError() const { return !m_settingsMark.succeeded(); }

    const termios& settingsAtOpen() const { return m_settingsAtOpen; }
    const termios& workingSettings() const { return m_workingSettings; }

    // Hands the bytes to the line, waiting for it to take them for at most
    // the read time-out in all (a line stopped by XOFF, or a full output
    // buffer, takes nothing meanwhile). What the line has not taken by then
    // is dropped: not continued later, and a failed write is not repeated.
    // Does not wait for the bytes to leave the line. A quit request
    // (posix/QuitRequest.h) ends the wait at once, and once made lets no
    // byte out.
    [[nodiscard]] WriteResult write(std::span<const std::uint8_t> bytes);
    [[nodiscard]] WriteResult write(const std::string& utf8Text);

    // Reads up to maxBytes. Each wait for input lasts up to a full read
    // time-out (a signal that interrupts it does not restart it, nor does a
    // wake-up that finds the bytes taken by another reader of the line: it
    // goes on to the same end); the read ends when maxBytes have come
    // (Complete), when a wait passes without input or once a time-out has
    // elapsed since the read began (TimedOut, with the bytes that came), or
    // on a line failure (HungUp or Failed, with nothing). On a line that
    // edits lines (ICANON), the end-of-file character at the start of a line
    // is end of input: Failed (ENODATA), the device not taken for gone. A
    // quit request ends the wait at once (Failed, ECANCELED). The descriptor
    // is non-blocking only while the read lasts.
    ReadResult read(std::size_t maxBytes);

    // Discards the bytes that have come and not been read, as open() does;
    // on a line that edits lines, also those gathered short of a line's end.
    // Fails with EBADF when not open.
    posix::SystemResult discardInput();

    // Bytes that have come and wait to be read; 0 also when the line cannot
    // tell (it has hung up, or the handle is not open).
    std::size_t bytesWaiting() const;

    // Whether a read or a write found the line hung up (POLLHUP, EIO): the
    // device behind the handle has gone. A mere time-out does not set it,
    // nor does the end-of-file character of a line that edits lines.
    bool hasHungUp() const { return m_hungUp; }

    // Tells observer, from now on, of every byte the line takes and gives,
    // the hang-up and the close; nullptr tells no one.
    void observe(LineObserver* observer) { m_observer = observer; }

    // "<SerialPort: address: 0x..., name: ..., path: ..., type: ...,
    //  fileHandle: ..., fileDescriptor: N>"
    std::string description() const;

private:
    WriteResult writeWithin(std::span<const std::uint8_t> bytes,
                            std::chrono::steady_clock::time_point deadline);
    WriteResult writeTold(std::span<const std::uint8_t> bytes, bool text);
    void noteHungUp();

    std::string m_path;
    std::string m_name;
    std::string m_type;
    std::string m_resolvedPath;
    Seconds m_readTimeout;
    posix::UniqueFd m_fd;
    termios m_settingsAtOpen{};
    termios m_workingSettings{};
    // The first failure of setSpeed() or commitSettings(); it stands.
    posix::SystemResult m_settingsMark = posix::SystemResult::success();
    bool m_hungUp = false;
    // The serial-info flags askLowLatency() found, while it has changed them.
    std::optional<int> m_serialFlagsFound;
    LineObserver* m_observer = nullptr;
    // The descriptor's file status flags while it blocks, as read at the open.
    int m_blockingFlags = 0;
};

} // namespace pexa
