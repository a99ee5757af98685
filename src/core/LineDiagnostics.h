// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace pexa {

class LinkStatus;
class Messages;
class SerialPort;

// What of the held line would corrupt frames or slow the polls: settings
// that are not raw, and an FTDI adapter whose latency timer holds replies
// back. Said in the console when a device opens, and put right on the
// operator's Make line raw and Make line fast, the status kept current.
// Main thread only.
class LineDiagnostics
{
public:
    // What the open found, for the status that shows the device held.
    struct Findings
    {
        std::vector<std::string> notRaw;
        // The FTDI adapter's latency timer in ms; nothing for any other.
        std::optional<int> adapterLatency;
    };

    LineDiagnostics(Messages& messages, LinkStatus& status);

    // Says what of the line just opened would corrupt frames or hold
    // replies back.
    Findings opened(const SerialPort& port) const;
    // Sets the line raw and 8-bit clean, the speed kept, when it is not.
    void makeRaw(SerialPort& port) const;
    // Asks the driver of an FTDI adapter whose latency timer is above 1 ms
    // to hand replies over at once, and says what the timer became; the
    // flags found come back when the handle is let go.
    void makeFast(SerialPort& port) const;

private:
    Messages& m_messages;
    LinkStatus& m_status;
};

} // namespace pexa
