// SPDX-License-Identifier: MIT
#pragma once

#include "core/DeviceLink.h"
#include "core/LinkEventWatch.h"
#include "core/LinkStatus.h"
#include "core/Messages.h"
#include "core/PollRecord.h"
#include "core/Poller.h"
#include "core/WireLogRecording.h"
#include "core/sinks/Sinks.h"
#include "posix/SystemResult.h"
#include "serial/SerialPort.h"

#include <QMetaObject>
#include <QString>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pexa {

class Clock;
class MessageSink;
class PollHistory;
class PollListener;
class SerialPortList;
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
    // Fed every poll, before pollListener, and the link's events, when given.
    PollHistory* history = nullptr;
};

// What a front end gives the session to show its output; all outlive the
// session. A front end without a window gives core/NullSinks.h's where it
// takes what the poll read from its record instead.
struct FrontEnd
{
    MessageSink& console;
    PollOutputs poll;
    LinkStatusSink& linkStatus;
};

// What the line took of a text sent.
struct SendResult
{
    // Why nothing was sent: the device could not be opened.
    posix::SystemResult opened = posix::SystemResult::success();
    // The text's bytes on the wire, its "\r" included.
    std::size_t whole = 0;
    // What the line took of them, within one time-out.
    WriteResult taken;
};

// What Get read of the identification registers.
struct GetResult
{
    // Why nothing was read: the device could not be opened.
    posix::SystemResult opened = posix::SystemResult::success();
    // Each register's byte, or how its read ended without one; read only
    // once the device was open.
    IdentRecord record;
};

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

    // The device every open step opens from now on, while no live handle is
    // held: the bytes the system names its file by.
    void setDevicePath(std::string path) { m_link.choose(std::move(path)); }
    // Opens the device at path now, unless a live handle for that very path
    // is held, and every open step opens it from now on. Success once it is
    // held, or why it could not be opened; the console says it too.
    posix::SystemResult open(std::string path);
    // Sends text and a "\r" to the device as UTF-8, a lone surrogate as
    // U+FFFD, opening the device when needed.
    SendResult send(const QString& text);
    void listDevices();
    // Reads registers 0 and 1 once, opening the device when needed.
    GetResult get();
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
    LinkEventWatch m_linkEvents;
    // Before the link, which tells it of the close as it goes.
    WireLogRecording m_recording;
    DeviceLink m_link;
    Poller m_poller;
};

} // namespace pexa
