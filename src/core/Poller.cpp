// SPDX-License-Identifier: MIT
#include "core/Poller.h"

#include "core/DeviceLink.h"
#include "core/LinkStatus.h"
#include "core/PollDecoder.h"
#include "core/PollRecord.h"
#include "core/WireRecorder.h"
#include "core/sinks/Sinks.h"
#include "platform/Clock.h"
#include "platform/Timer.h"
#include "posix/QuitRequest.h"
#include "serial/DeviceExchange.h"
#include "serial/SerialPort.h"

#include <chrono>
#include <optional>
#include <utility>

namespace pexa {

namespace {
constexpr auto kPollInterval = std::chrono::milliseconds(50);
constexpr double kMeterWindowSeconds = 10.0;
} // namespace

Poller::Poller(Clock& clock, DeviceLink& link, LinkStatus& status, PollOutputs outputs,
               std::vector<PollListener*> listeners)
    : m_clock(clock), m_link(link), m_status(status), m_outputs(outputs),
      m_listeners(std::move(listeners))
{
}

Poller::~Poller()
{
    if (m_timer)
        m_timer->stop();
}

void Poller::startMeter()
{
    m_meterWindowStart = static_cast<std::int32_t>(m_clock.now());
    m_meterCount = 0;
}

void Poller::run(bool on)
{
    // A timer still running when Run is turned on again would tick on with
    // nothing left to stop it: stop it first.
    if (m_timer)
        m_timer->stop();
    if (on)
        m_timer = Timer::repeating(kPollInterval, [this] { poll(); });
}

// Every tick counts, answered or not; once the window is over, the polls
// a second are its count over its length.
void Poller::countTick()
{
    ++m_meterCount;
    if (m_clock.now() - m_meterWindowStart >= kMeterWindowSeconds) {
        m_outputs.pollRate.setOneDecimal(static_cast<float>(m_meterCount) /
                                         static_cast<float>(kMeterWindowSeconds));
        m_meterCount = 0;
        m_meterWindowStart = static_cast<std::int32_t>(m_clock.now());
    }
}

void Poller::poll()
{
    // A tick that comes after a quit request, while the event loop winds
    // down, starts no poll, and none follows it.
    if (posix::quitRequested()) {
        if (m_timer)
            m_timer->stop();
        return;
    }
    countTick();
    if (!m_link.openStep().succeeded())
        return;
    SerialPort& device = m_link.device();

    const std::uint64_t number = ++m_polls;
    if (m_recorder)
        m_recorder->pollStarted(number);
    PollRecord record;
    record.started = std::chrono::steady_clock::now();
    FrameReply frame = requestFrame(device);
    record.frame = std::move(frame.bytes).value_or(std::vector<std::uint8_t>{});
    record.frameEnding = frame.ending;
    record.outOfStep = frame.outOfStep;
    record.frameTiming = frame.timing;
    if (record.frame.size() == protocol::kFrameSize) {
        m_outputs.frame.showFrame(record.frame);
        m_status.wholeFrameRead();
    }
    readRegisters(device, record);
    // Bytes still waiting once every reply was read are replies to come or
    // bytes never asked for: either way the next reads take them in the
    // place of their own replies.
    record.outOfStep = record.outOfStep || device.bytesWaiting() > 0;
    record.duration = std::chrono::steady_clock::now() - record.started;
    // A quit signal ends the reads in progress at once.
    const bool readsComplete =
        record.frameEnding == IoEnding::Complete && everyReadComplete(record.registers);
    record.cutShort = posix::quitRequested() && !readsComplete;
    if (m_recorder && !record.cutShort)
        m_recorder->pollEnded(number);
    m_status.pollDone(record);
    m_link.noteHangUp();
    m_link.pollEnded(record.frame.size() == protocol::kFrameSize);
    for (PollListener* listener : m_listeners)
        listener->pollDone(record);
}

// Each value goes to its control as its register comes; a read that gives
// nothing leaves the values it drives as they were. A 16-bit value shows
// once both its halves came.
void Poller::readRegisters(SerialPort& device, PollRecord& record)
{
    PollDecoder decoder;
    for (std::size_t i = 0; i < protocol::kPollTable.size(); ++i) {
        const protocol::PollRow& row = protocol::kPollTable[i];
        const RegisterReply reply = readRegister(device, row.reg);
        record.outOfStep = record.outOfStep || reply.outOfStep;
        record.registers[i] = RegisterReading::of(row.reg, reply);
        if (!reply.value)
            continue;
        for (const DecodedValue& whole : decoder.take(row, *reply.value))
            show(whole.value, whole.decoded);
    }
    record.values = decoder.values();
}

void Poller::show(protocol::DeviceValue value, int shown) const
{
    if (ValueSink* sink = m_outputs.values.at(static_cast<std::size_t>(value)))
        sink->setValue(shown);
}

} // namespace pexa
