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

LoggedEvents::LoggedEvents(Open open, Report report)
    : m_open(std::move(open)), m_report(std::move(report)), m_stream(m_open())
{
}

LoggedEvents::LoggedEvents(const std::filesystem::path& file, Report report)
    : LoggedEvents([file] { return wirelog::WireLogStream::open(file); }, std::move(report))
{
}

std::optional<wirelog::RecordedEvent> LoggedEvents::next()
{
    auto event = m_stream.next();
    if (!event && m_stream.cutOffLine() && !m_cutOffTold) {
        m_cutOffTold = true;
        const auto line = *m_stream.cutOffLine();
        m_report(m_stream.name() + ":" + std::to_string(line) +
                 ": cut off in the middle of the line; replaying the " + std::to_string(line - 1) +
                 " whole lines before it");
    }
    return event;
}

void LoggedEvents::rewind()
{
    m_stream = m_open();
}

std::optional<wirelog::RecordedEvent> HeldEvents::next()
{
    if (m_next == m_log.events.size())
        return std::nullopt;
    return m_log.events[m_next++];
}

RecordedDevice::RecordedDevice(std::unique_ptr<RecordedEvents> events, std::string name,
                               Playing playing, Report report)
    : m_events(std::move(events)), m_name(std::move(name)), m_playing(playing),
      m_report(std::move(report))
{
    readAhead();
}

RecordedDevice::RecordedDevice(const wirelog::WireLogContents& log, std::string name,
                               Playing playing, Report report)
    : RecordedDevice(std::make_unique<HeldEvents>(log), std::move(name), playing, std::move(report))
{
}

// Reads until the first step is whole: another follows it, or the recording
// has ended.
void RecordedDevice::readAhead()
{
    while (!m_ended && m_steps.size() < 2) {
        auto recorded = m_events->next();
        if (!recorded)
            m_ended = true;
        else
            take(*recorded);
    }
}

void RecordedDevice::take(const wirelog::RecordedEvent& recorded)
{
    const auto& [event, line] = recorded;
    if (event.kind == Kind::HostBytes || event.kind == Kind::TextLine) {
        for (const auto byte : event.bytes)
            m_steps.push_back({byte, line, event.time, {}, std::nullopt});
        m_anyStep = m_anyStep || !event.bytes.empty();
    } else if (event.kind == Kind::DeviceBytes && !m_steps.empty()) {
        // Bytes before the first request answer nothing a host could send.
        m_steps.back().reply.push_back({event.time - m_steps.back().time, event.bytes});
    } else if (event.kind == Kind::HungUp && !m_steps.empty()) {
        // Nothing after a hang-up can be played: the line is gone.
        m_steps.back().hangUpAfter = event.time - m_steps.back().time;
        m_ended = true;
    }
}

// The next step to play, whole, or none once the recording has ended. A bad
// line ends the recording where it stands: the line hangs up after the last
// reply before it.
const RecordedDevice::Step* RecordedDevice::front()
{
    try {
        readAhead();
    } catch (const wirelog::WireLogReadError& bad) {
        m_report(bad.what());
        m_faulted = true;
        m_ended = true;
        if (!m_steps.empty()) {
            auto& last = m_steps.back();
            last.hangUpAfter = last.reply.empty() ? microseconds{} : last.reply.back().after;
        }
    }
    return m_steps.empty() ? nullptr : &m_steps.front();
}

TimedReply RecordedDevice::answer(std::uint8_t byte)
{
    ++m_received;
    if (!stepLeft())
        return pulled();
    if (front()->request != byte && DeviceModel::isRequest(byte)) {
        passRecordedText(byte);
        if (!stepLeft())
            return pulled();
    }
    const auto& step = *front();
    if (step.request != byte) {
        if (!DeviceModel::isRequest(byte)) {
            report(step.line, byte, hex(step.request), "left unanswered");
            return {};
        }
        report(step.line, byte, hex(step.request), "answered as recorded");
    }
    auto reply = played(step);
    m_steps.pop_front();
    return reply;
}

// Whether a step is left to play; at the end a looping recording starts
// again, unless it was found bad.
bool RecordedDevice::stepLeft()
{
    if (front() != nullptr)
        return true;
    if (!m_playing.loop || !m_anyStep || m_faulted)
        return false;
    try {
        m_events->rewind();
        m_ended = false;
    } catch (const wirelog::WireLogReadError& bad) {
        m_report(bad.what());
        m_faulted = true;
        return false;
    }
    return front() != nullptr;
}

// Past the end the line goes at once, as a device that is pulled: after the
// last reply rather than with it, so that the host has it. A looping
// recording with nothing to play only stays silent.
TimedReply RecordedDevice::pulled() const
{
    const bool silent = m_playing.loop && !m_faulted;
    return {{}, silent ? std::nullopt : std::optional(microseconds{})};
}

// Moves past recorded text up to the next recorded request.
void RecordedDevice::passRecordedText(std::uint8_t byte)
{
    const auto* step = front();
    const auto fromLine = step->line;
    std::size_t passed = 0;
    for (; step != nullptr && !DeviceModel::isRequest(step->request); step = front()) {
        m_steps.pop_front();
        ++passed;
    }
    if (passed > 0)
        report(fromLine, byte, std::to_string(passed) + " bytes of text", "text passed over");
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
