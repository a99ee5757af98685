// SPDX-License-Identifier: MIT
#include "pexa-sim/WireLog.h"

#include "wirelog/WireLogFormat.h"

#include <cstdio>

namespace pexa::sim {

using namespace std::chrono;
using FileKind = wirelog::WireLogEvent::Kind;

WireLog::WireLog(const std::filesystem::path& file, bool recordInMemory)
    : m_start(steady_clock::now()), m_recordInMemory(recordInMemory)
{
    if (file.empty())
        return;
    m_file.emplace(posix::valueOrThrow(wirelog::WireLogFile::create(file, m_start)));
}

// Each byte becomes a file line and a memory event of its own, both under one lock, so the two
// records keep the same order.
void WireLog::received(std::uint8_t byte)
{
    const std::lock_guard lock(m_mutex);
    writeLine(FileKind::HostBytes, {&byte, 1});
    record({WireEvent::Kind::Received, {}, byte, {}});
}

// Goes to the file only: a reply written in three pieces gives three lines here, but a single Sent
// event through sent().
void WireLog::wrote(std::span<const std::uint8_t> bytes)
{
    const std::lock_guard lock(m_mutex);
    writeLine(FileKind::DeviceBytes, bytes);
}

void WireLog::sent(std::uint8_t request, std::span<const std::uint8_t> reply)
{
    const std::lock_guard lock(m_mutex);
    record({WireEvent::Kind::Sent, {}, request, {reply.begin(), reply.end()}});
}

void WireLog::hungUp()
{
    const std::lock_guard lock(m_mutex);
    writeLine(FileKind::HungUp, {});
    record({WireEvent::Kind::HungUp, {}, 0, {}});
}

std::vector<WireEvent> WireLog::events() const
{
    const std::lock_guard lock(m_mutex);
    return m_events;
}

// The check runs with m_mutex held, so it must not call back into this log, which would deadlock.
// Without recording in memory it sees an empty list.
bool WireLog::waitFor(const Check& check, std::chrono::milliseconds wait) const
{
    std::unique_lock lock(m_mutex);
    return m_recorded.wait_for(lock, wait, [&] { return check(m_events); });
}

// With the lock held.
void WireLog::writeLine(FileKind kind, std::span<const std::uint8_t> bytes)
{
    if (!m_file)
        return;
    wirelog::WireLogEvent event;
    event.kind = kind;
    // Counted from m_start and truncated: 1,234,567 ns becomes 1234 us.
    event.time = duration_cast<microseconds>(steady_clock::now() - m_start);
    event.bytes.assign(bytes.begin(), bytes.end());
    // appendLine() adds to the string, so the previous line has to go first.
    m_line.clear();
    wirelog::appendLine(m_line, event);
    if (const auto written = m_file->append(m_line); !written.succeeded()) {
        // Keep serving without the file rather than stop the device.
        std::fprintf(stderr, "pexa-sim: writing the wire log failed: %s\n",
                     written.error().message().c_str());
        // Later calls then return at the top, so the failure is reported once.
        m_file.reset();
    }
}

// With the lock held.
void WireLog::record(WireEvent event)
{
    if (!m_recordInMemory)
        return;
    // Counted from the clock's own epoch, unlike the file's times.
    event.time = duration_cast<microseconds>(steady_clock::now().time_since_epoch());
    m_events.push_back(std::move(event));
    m_recorded.notify_all();
}

} // namespace pexa::sim
