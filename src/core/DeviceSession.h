// SPDX-License-Identifier: MIT
#pragma once

#include "core/DeviceLink.h"
#include "core/LinkStatus.h"
#include "core/Messages.h"
#include "core/PollRecord.h"
#include "core/Poller.h"
#include "core/WireLogRecording.h"
#include "core/sinks/Sinks.h"
#include "posix/SystemResult.h"

#include <QMetaObject>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

namespace pexa {

class Clock;
class MessageSink;
class PathSource;
class PollListener;
class SerialPortList;
class TextSource;
class ValueSink;
struct SerialPortsChange;

// What the session uses of the outside world, owned by whoever builds it
// and outliving it; tests substitute their own.
struct AppServices
{
    Clock& clock;
    SerialPortList& portList;
    // Given to every device handle opened: the product's is
    // SerialPort::kStandardReadTimeout.
    std::chrono::duration<double> readTimeout;
    // Told of every poll that reached the device, when given.
    PollListener* pollListener = nullptr;
};

// What a front end gives the session to show its output and read the
// operator's texts; all outlive the session.
struct FrontEnd
{
    const PathSource& devicePath;
    const TextSource& command;
    MessageSink& console;
    PollOutputs poll;
    ValueSink& ident0;
    ValueSink& ident1;
    LinkStatusSink& linkStatus;
};

// The device path and command a front end starts with.
inline constexpr const char* kDefaultDevicePath = "/dev/cu.usbserial-A9005aSo";
inline constexpr const char* kDefaultCommand = "ati";

// The operator's actions on the device (open, Get, Send, List ports, Run,
// Poll once, Make line raw, Make line fast, recording a wire log) and the
// device list's reports, composed of the link, the poller, the recording
// and the console's texts. Main thread only; every exchange blocks it for
// as long as the read lasts.
class DeviceSession
{
public:
    DeviceSession(AppServices services, const FrontEnd& frontEnd);
    // Stops polling and closes the held device, restoring its line settings.
    ~DeviceSession();
    DeviceSession(const DeviceSession&) = delete;
    DeviceSession& operator=(const DeviceSession&) = delete;

    // Subscribes to device changes, starts the shared device list and the
    // meter, and shows the link. Opens no device and starts no polling.
    void start();

    void chooseDevice();
    void send();
    void listDevices();
    // Reads registers 0 and 1 once, each value to its sink as it comes;
    // nothing when no device could be opened.
    std::optional<IdentRecord> get();
    void run(bool on);
    void poll();
    void makeLineRaw();
    void makeLineFast();
    // Make line fast for the held device and at every open from now on.
    void makeEveryLineFast();

    // Records the line into a wire log at file from now on
    // (WireLogRecording::start); polling goes on when it stops by itself.
    posix::SystemResult startRecording(const std::filesystem::path& file,
                                       std::function<void()> stopped)
    {
        return m_recording.start(file, std::move(stopped));
    }
    // Closes the held device, its line settings put back, before the end.
    void closeDevice() { m_link.drop(); }
    bool stopRecording() { return m_recording.stop(); }
    std::optional<std::uint64_t> recordedBytes() const { return m_recording.recordedBytes(); }

private:
    void portsAdded(const SerialPortsChange& change);
    void portsRemoved(const SerialPortsChange& change);

    AppServices m_services;
    FrontEnd m_frontEnd;
    std::vector<QMetaObject::Connection> m_subscriptions;
    Messages m_messages;
    LinkStatus m_status;
    // Before the link, which tells it of the close as it goes.
    WireLogRecording m_recording;
    DeviceLink m_link;
    Poller m_poller;
};

} // namespace pexa
