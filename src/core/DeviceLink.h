// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <memory>

namespace pexa {

class LinkStatus;
class Messages;
class SerialPort;
class TextSource;
class WireRecorder;
struct SerialPortsChange;

// The device link: opens the device the operator names, switches when the
// name changes, lets the handle go once its line hung up or its device was
// removed, and opens it afresh at the next exchange. Says in the console how
// the open went and what of the line could corrupt frames, and keeps the
// link's status current. Main thread only.
class DeviceLink
{
public:
    // readTimeout is given to every handle opened: the product's is
    // SerialPort::kStandardReadTimeout.
    DeviceLink(const TextSource& devicePath, std::chrono::duration<double> readTimeout,
               Messages& messages, LinkStatus& status);
    // Closes the held device, restoring its line settings.
    ~DeviceLink();
    DeviceLink(const DeviceLink&) = delete;
    DeviceLink& operator=(const DeviceLink&) = delete;

    // Opens the device named by the device path, unless a live handle for
    // that very path is held.
    void open();
    // The step before every exchange: opens the device unless a live handle
    // is held. The open device, or nothing when it could not be opened.
    SerialPort* openStep();
    // After an exchange: a line found hung up shows at once, though the
    // handle is let go only by the next open step.
    void noteHangUp();
    // Sets the held line raw and 8-bit clean, the speed kept, when it is not.
    void makeLineRaw();
    // Lets the held handle go when the change removed its device.
    void dropIfRemoved(const SerialPortsChange& removal);
    // Records the held line, and every line opened from now on, into
    // recorder (a held line as if opened now); nullptr stops. The recorder
    // outlives the link or its stop.
    void record(WireRecorder* recorder);

private:
    bool holdsLivePort() const;
    void hold(std::shared_ptr<SerialPort> port);
    void drop();
    void reportLineSettings(const SerialPort& opened);
    void reportAdapterLatency(const SerialPort& opened);
    void startRecordingHeld();

    const TextSource& m_devicePath;
    std::chrono::duration<double> m_readTimeout;
    Messages& m_messages;
    LinkStatus& m_status;
    std::shared_ptr<SerialPort> m_port;
    unsigned m_heldSpeed = 0; // of the held line; 0 when it was refused
    WireRecorder* m_recorder = nullptr;
};

} // namespace pexa
