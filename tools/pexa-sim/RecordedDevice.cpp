// SPDX-License-Identifier: MIT
#include "pexa-sim/RecordedDevice.h"

#include "pexa-sim/DeviceModel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace pexa::sim {

using namespace std::chrono;
using Kind = wirelog::WireLogEvent::Kind;

namespace {
std::string hex(std::uint8_t byte)
{
    std::array<char, 3> text{};
    std::snprintf(text.data(), text.size(), "%02x", byte);
    return text.data();
}
} // namespace

RecordedDevice::RecordedDevice(const wirelog::WireLogContents& log, std::string name,
                               Playing playing, Report report)
    : m_name(std::move(name)), m_playing(playing), m_report(std::move(report))
{
    for (const auto& [event, line] : log.events) {
        if (event.kind == Kind::HostBytes || event.kind == Kind::TextLine) {
            for (const auto byte : event.bytes)
                m_steps.push_back({byte, line, event.time, {}, std::nullopt});
        } else if (event.kind == Kind::DeviceBytes && !m_steps.empty()) {
            // Bytes before the first request answer nothing a host could send.
            m_steps.back().reply.push_back({event.time - m_steps.back().time, event.bytes});
        } else if (event.kind == Kind::HungUp && !m_steps.empty()) {
            // Nothing after a hang-up can be played: the line is gone.
            m_steps.back().hangUpAfter = event.time - m_steps.back().time;
            break;
        }
    }
}

TimedReply RecordedDevice::answer(std::uint8_t byte)
{
    ++m_received;
    if (!stepLeft())
        return pulled();
    if (m_steps[m_next].request != byte && DeviceModel::isRequest(byte)) {
        passRecordedText(byte);
        if (!stepLeft())
            return pulled();
    }
    const auto& step = m_steps[m_next];
    if (step.request != byte) {
        if (!DeviceModel::isRequest(byte)) {
            report(step.line, byte, hex(step.request), "left unanswered");
            return {};
        }
        report(step.line, byte, hex(step.request), "answered as recorded");
    }
    ++m_next;
    return played(step);
}

// Whether a step is left to play; at the end a looping recording starts
// again.
bool RecordedDevice::stepLeft()
{
    if (m_next < m_steps.size())
        return true;
    if (!m_playing.loop || m_steps.empty())
        return false;
    m_next = 0;
    return true;
}

// Past the end the line goes at once, as a device that is pulled: after the
// last reply rather than with it, so that the host has it. A looping
// recording with nothing to play only stays silent.
TimedReply RecordedDevice::pulled() const
{
    return {{}, m_playing.loop ? std::nullopt : std::optional(microseconds{})};
}

// Moves past recorded text up to the next recorded request.
void RecordedDevice::passRecordedText(std::uint8_t byte)
{
    const auto from = m_next;
    while (m_next < m_steps.size() && !DeviceModel::isRequest(m_steps[m_next].request))
        ++m_next;
    if (m_next != from)
        report(m_steps[from].line, byte, std::to_string(m_next - from) + " bytes of text",
               "text passed over");
}

TimedReply RecordedDevice::played(const Step& step) const
{
    TimedReply reply;
    for (const auto& part : step.reply)
        reply.parts.push_back({scaled(part.after), part.bytes});
    if (step.hangUpAfter)
        reply.hangUpAfter = scaled(*step.hangUpAfter);
    return reply;
}

// Saturated in floating point, before anything can overflow: a recording
// built in memory may hold a delay that is negative or past the log's range.
microseconds RecordedDevice::scaled(microseconds delay) const
{
    const double played = static_cast<double>(delay.count()) / m_playing.speed;
    const auto longest = static_cast<double>(kLongestDelay.count());
    return microseconds(std::llround(std::clamp(played, 0.0, longest)));
}

void RecordedDevice::report(std::size_t line, std::uint8_t byte, const std::string& recorded,
                            const std::string& outcome) const
{
    m_report(m_name + ":" + std::to_string(line) + ": the host's byte " +
             std::to_string(m_received) + " is " + hex(byte) + " where the recording has " +
             recorded + "; " + outcome);
}

} // namespace pexa::sim
