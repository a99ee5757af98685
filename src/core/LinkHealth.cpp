// SPDX-License-Identifier: MIT
#include "core/LinkHealth.h"

#include "core/PollRecord.h"
#include "protocol/DeviceProtocol.h"

#include <cstddef>

namespace pexa {

namespace {
// In milliseconds per byte. The 1000.0 comes first so that the whole expression is computed in
// floating point and no fraction is cut off.
constexpr LinkHealth::Milliseconds kByteTime{1000.0 * protocol::kBitsPerByte / protocol::kBaudRate};
} // namespace

void LinkHealth::pollDone(const PollRecord& record)
{
    ++m_polls;
    if (record.frame.size() == protocol::kFrameSize)
        ++m_wholeFrames;
    else
        ++m_shortFrames;
    readEnded(record.frameEnding);
    std::size_t bytes = 0;
    Milliseconds wait{0};
    const auto exchanged = [&](const ExchangeTiming& timing) {
        bytes += timing.bytesMoved;
        if (timing.replyWait)
            wait += *timing.replyWait;
    };
    exchanged(record.frameTiming);
    for (const RegisterReading& reading : record.registers) {
        registerRead(reading.ending);
        exchanged(reading.timing);
    }
    m_lastPoll = record.duration;
    m_lastSplit = {.wire = static_cast<double>(bytes) * kByteTime, .wait = wait};
    m_wireTimes.add(m_lastSplit.wire);
    m_waitTimes.add(m_lastSplit.wait);
    m_outOfStep = record.outOfStep;
    if (record.outOfStep)
        ++m_outOfStepPolls;
}

void LinkHealth::identRead(const IdentRecord& record)
{
    for (const RegisterReading& reading : record.registers)
        registerRead(reading.ending);
}

void LinkHealth::registerRead(IoEnding ending)
{
    if (ending == IoEnding::TimedOut)
        ++m_timedOutReads;
    readEnded(ending);
}

void LinkHealth::readEnded(IoEnding ending)
{
    if (ending == IoEnding::HungUp || ending == IoEnding::Failed)
        ++m_lostReads;
}

} // namespace pexa
