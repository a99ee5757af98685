// SPDX-License-Identifier: MIT
#pragma once

#include "core/LinkHealth.h"
#include "core/OpenDiagnosis.h"
#include "serial/DeviceHolders.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pexa {

struct PollRecord;

// What the window shows of the device link beside the console: whether a
// device is held and at what speed, whether its line has hung up, why the
// last open failed, which settings keep the held line from being raw, the
// latency of its FTDI adapter, the other programs that hold it open, the
// health of its polls and when the last whole frame came. The link and the
// poller keep it current; `changed` runs after every change. Main thread only.
class LinkStatus
{
public:
    enum class State
    {
        NoDevice,
        Held,
        HungUp, // still held: the next exchange's open step lets it go
        OpenFailed
    };

    State state() const { return m_state; }
    const std::string& path() const { return m_path; }
    // While held, and once its line hung up: the speed applied at open; 0
    // when the line refused it.
    unsigned baudRate() const { return m_baudRate; }
    const std::string& failureReason() const { return m_failureReason; }
    // After a failed open: what the diagnosis found of its cause.
    const OpenFinding& openFinding() const { return m_openFinding; }
    // While held: the settings that would alter binary data; empty when raw.
    const std::vector<std::string>& notRawSettings() const { return m_notRaw; }
    const LinkHealth& health() const { return m_health; }
    // While held: the FTDI adapter's latency timer, in ms; nothing for any
    // other device.
    std::optional<int> adapterLatency() const { return m_adapterLatency; }
    // While held: the other processes found holding the device open, as the
    // last look found them.
    const std::vector<DeviceHolder>& otherHolders() const { return m_otherHolders; }
    // When the frame view got its last whole frame, from this device or an
    // earlier one; none before the first.
    const std::optional<std::chrono::steady_clock::time_point>& lastWholeFrame() const
    {
        return m_lastWholeFrame;
    }

    void held(std::string path, unsigned baudRate, std::vector<std::string> notRaw);
    void lineSettingsChanged(std::vector<std::string> notRaw);
    void adapterLatencyRead(int milliseconds);
    void otherHoldersFound(std::vector<DeviceHolder> holders);
    // An exchange found the held line hung up.
    void hungUp();
    void openFailed(std::string path, std::string reason, OpenFinding finding);
    void released();

    void wholeFrameRead();
    // Polls alone count here: Get's reads show in no health of the link's.
    void pollDone(const PollRecord& record);

    std::function<void()> changed;

private:
    void notify() const;
    void forgetLineDetails();

    State m_state = State::NoDevice;
    std::string m_path;
    unsigned m_baudRate = 0;
    std::string m_failureReason;
    OpenFinding m_openFinding;
    std::vector<std::string> m_notRaw;
    std::optional<int> m_adapterLatency;
    std::vector<DeviceHolder> m_otherHolders;
    LinkHealth m_health;
    std::optional<std::chrono::steady_clock::time_point> m_lastWholeFrame;
};

} // namespace pexa
