// SPDX-License-Identifier: MIT
#pragma once

#include "protocol/PollTable.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace pexa {

class Clock;
class DecimalSink;
class DeviceLink;
class FrameSink;
class LinkStatus;
class PollListener;
class SerialPort;
class Timer;
class ValueSink;
class WireRecorder;
struct PollRecord;

// Where a poll's output goes: the whole frames, each value (indexed by
// protocol::DeviceValue, as PollDecoder gives it; a null entry shows
// nothing) and the polls a second.
struct PollOutputs
{
    FrameSink& frame;
    std::array<ValueSink*, protocol::kDeviceValueCount> values{};
    DecimalSink& pollRate;
};

// The poll: while running, a tick every 50 ms; each tick one poll of the
// held device, walking the poll table; and the meter of the polls a second.
// Main thread only; a poll blocks it for as long as its reads last.
class Poller
{
public:
    // Each of listeners is told of every poll that reached the device, in
    // their order.
    Poller(Clock& clock, DeviceLink& link, LinkStatus& status, PollOutputs outputs,
           std::vector<PollListener*> listeners = {});
    ~Poller();
    Poller(const Poller&) = delete;
    Poller& operator=(const Poller&) = delete;

    // The meter's first window begins now.
    void startMeter();
    // Ticks while on; a second call with on stops the ticks first.
    void run(bool on);
    // One tick: counted by the meter, then one poll once the device is open.
    void poll();
    // Marks where each poll begins and ends in recorder's log; nullptr
    // stops. The recorder outlives the poller or its stop.
    void record(WireRecorder* recorder) { m_recorder = recorder; }

private:
    void countTick();
    void readRegisters(SerialPort& device, PollRecord& record);
    void show(protocol::DeviceValue value, int shown) const;

    Clock& m_clock;
    DeviceLink& m_link;
    LinkStatus& m_status;
    PollOutputs m_outputs;
    std::vector<PollListener*> m_listeners;
    std::shared_ptr<Timer> m_timer;
    std::int32_t m_meterWindowStart = 0;
    std::int32_t m_meterCount = 0;
    std::uint64_t m_polls = 0; // that reached the device
    WireRecorder* m_recorder = nullptr;
};

} // namespace pexa
