// SPDX-License-Identifier: MIT
#include "core/WireRecorder.h"

#include "serial/LineSettings.h"

#include <iterator>

namespace pexa {

using Kind = wirelog::WireLogEvent::Kind;

namespace {
// The speeds are taken through cfgetispeed and cfgetospeed because POSIX leaves open where termios
// keeps them.
wirelog::FoundLineSettings foundSettings(const termios& found)
{
    return {.inputFlags = found.c_iflag,
            .outputFlags = found.c_oflag,
            .controlFlags = found.c_cflag,
            .localFlags = found.c_lflag,
            .inputSpeed = baudRate(::cfgetispeed(&found)),
            .outputSpeed = baudRate(::cfgetospeed(&found)),
            .controlCharacters = {std::begin(found.c_cc), std::end(found.c_cc)}};
}
} // namespace

WireRecorder::WireRecorder(wirelog::WireLogFile file, wirelog::WireLogWriter::Limits limits)
    : m_start(file.start()), m_log(std::move(file), limits)
{
}

// The time is the offset from m_start, cut to whole microseconds: 1.2345678 s gives 1234567. The
// steady clock keeps offsets from going backwards when the wall clock is changed.
wirelog::WireLogEvent WireRecorder::stamped(Kind kind) const
{
    wirelog::WireLogEvent event;
    event.kind = kind;
    event.time = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - m_start);
    return event;
}

void WireRecorder::addBytes(Kind kind, std::span<const std::uint8_t> bytes)
{
    auto event = stamped(kind);
    // A copy is needed, as the span only borrows the caller's buffer while the event outlives this
    // call.
    event.bytes.assign(bytes.begin(), bytes.end());
    m_log.add(std::move(event));
}

void WireRecorder::opened(const std::string& path, unsigned speed, const termios& found)
{
    // Both events are stamped before either is added, and in the order they are added, so the
    // settings never carry an earlier time than the open.
    auto open = stamped(Kind::Opened);
    open.path = path;
    open.speed = speed;
    auto settings = stamped(Kind::SettingsFound);
    settings.settings = foundSettings(found);
    m_log.add(std::move(open));
    m_log.add(std::move(settings));
}

void WireRecorder::pollStarted(std::uint64_t poll)
{
    auto event = stamped(Kind::PollStarted);
    event.poll = poll;
    m_log.add(std::move(event));
}

void WireRecorder::pollEnded(std::uint64_t poll)
{
    auto event = stamped(Kind::PollEnded);
    event.poll = poll;
    m_log.add(std::move(event));
}

void WireRecorder::hostWrote(std::span<const std::uint8_t> bytes)
{
    addBytes(Kind::HostBytes, bytes);
}

void WireRecorder::textSent(std::span<const std::uint8_t> bytes)
{
    addBytes(Kind::TextLine, bytes);
}

void WireRecorder::deviceSent(std::span<const std::uint8_t> bytes)
{
    addBytes(Kind::DeviceBytes, bytes);
}

void WireRecorder::hungUp()
{
    m_log.add(stamped(Kind::HungUp));
}

void WireRecorder::closed()
{
    m_log.add(stamped(Kind::Closed));
}

} // namespace pexa
