// SPDX-License-Identifier: MIT
#pragma once

#include "core/HolderWatch.h"
#include "core/LineDiagnostics.h"
#include "core/OpenCauseWatch.h"
#include "core/OpenDiagnosis.h"
#include "posix/SystemResult.h"
#include "serial/DeviceHolders.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

namespace pexa {

class LinkStatus;
class Messages;
class SerialPort;
class WireRecorder;
struct SerialPortsChange;

// The device link: opens the device the front end names, switches when the
// name changes, lets the handle go once its line hung up or its device was
// removed, and opens it afresh at the next exchange. Says in the console how
// the open went, and keeps the link's status current; what of the line could
// corrupt frames is LineDiagnostics', which other programs hold the device
// HolderWatch's, why an open failed OpenCauseWatch's. Main thread only.
class DeviceLink
{
public:
    // readTimeout is given to every handle opened: the product's is
    // SerialPort::kStandardReadTimeout. scanHolders is how other programs
    // holding the device are found: the product walks /proc. diagnosis
    // tells why an open failed.
    DeviceLink(std::chrono::duration<double> readTimeout, Messages& messages, LinkStatus& status,
               HolderWatch::Scan scanHolders = otherHolders,
               OpenDiagnosis diagnosis = OpenDiagnosis());
    // Closes the held device, restoring its line settings.
    ~DeviceLink();
    DeviceLink(const DeviceLink&) = delete;
    DeviceLink& operator=(const DeviceLink&) = delete;

    // The device every open from now on opens: the bytes the system names
    // its file by, which need not be UTF-8. None before the first.
    void choose(std::string path) { m_devicePath = std::move(path); }
    // Opens the chosen device, unless a live handle for that very path is
    // held: success once it is held, or why it could not be opened.
    posix::SystemResult open();
    // The step before every exchange: opens the chosen device unless a live
    // handle is held. Success once one is held, or why it could not be
    // opened.
    posix::SystemResult openStep();
    // The held device, after a step that succeeded.
    SerialPort& device() { return *m_port; }
    // After an exchange: a line found hung up shows at once, though the
    // handle is let go only by the next open step.
    void noteHangUp();
    // Sets the held line raw and 8-bit clean, the speed kept, when it is not.
    void makeLineRaw();
    // Asks the driver of the held FTDI adapter, when its latency timer is
    // above 1 ms, to hand replies over at once, and says what the timer
    // became; the flags found come back when the handle is let go.
    void makeLineFast();
    // Makes the held line fast now, and every line opened from now on as
    // soon as it is open (a device lost and back comes back slow); each one's
    // flags come back when its handle is let go.
    void makeEveryLineFast();
    // After a poll of the held device: looks again for other programs that
    // hold it, when its frames start coming short or now and then while one
    // is shown, and never sooner than 2 s after the last look a poll took.
    void pollEnded(bool wholeFrame);
    // Lets the held handle go when the change removed its device.
    void dropIfRemoved(const SerialPortsChange& removal);
    // Records the held line, and every line opened from now on, into
    // recorder (a held line as if opened now); nullptr stops. The recorder
    // outlives the link or its stop.
    void record(WireRecorder* recorder);
    // Lets the held handle go: closed, with its line settings put back.
    void drop();

private:
    bool holdsLivePort() const;
    void hold(std::shared_ptr<SerialPort> port);
    // speed: the one applied at open, 0 when the line refused it.
    void startRecordingHeld(unsigned speed);

    std::string m_devicePath;
    std::chrono::duration<double> m_readTimeout;
    Messages& m_messages;
    LinkStatus& m_status;
    std::shared_ptr<SerialPort> m_port;
    LineDiagnostics m_line;
    HolderWatch m_holders;
    OpenCauseWatch m_openCauses;
    bool m_everyLineFast = false;
    WireRecorder* m_recorder = nullptr;
};

} // namespace pexa
