// SPDX-License-Identifier: MIT
#pragma once

#include "pexa-sim/SimOptions.h"
#include "wirelog/WireLogReader.h"
#include "wirelog/WireLogStream.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pexa::sim {

// A recording's events in order, from its start again after rewind().
class RecordedEvents
{
public:
    virtual ~RecordedEvents() = default;
    // The next event, or nothing at the end. Throws WireLogReadError.
    virtual std::optional<wirelog::RecordedEvent> next() = 0;
    virtual void rewind() = 0;
};

// A log's events, read as they are played: the log is never held whole.
// Reaching a last line cut off mid-line is reported once.
class LoggedEvents final : public RecordedEvents
{
public:
    using Open = std::function<wirelog::WireLogStream()>;
    using Report = std::function<void(const std::string&)>;
    // Opens the log (open() is called again to rewind it) and takes its
    // first line; throws WireLogReadError.
    LoggedEvents(Open open, Report report);
    // A log file.
    LoggedEvents(const std::filesystem::path& file, Report report);

    std::optional<wirelog::RecordedEvent> next() override;
    void rewind() override;

private:
    Open m_open;
    Report m_report;
    wirelog::WireLogStream m_stream;
    bool m_cutOffTold = false;
};

// Events held in memory, as a test or a fuzzer builds them.
class HeldEvents final : public RecordedEvents
{
public:
    explicit HeldEvents(wirelog::WireLogContents log) : m_log(std::move(log)) {}
    std::optional<wirelog::RecordedEvent> next() override;
    void rewind() override { m_next = 0; }

private:
    wirelog::WireLogContents m_log;
    std::size_t m_next = 0;
};

// A device played back from its wire log: each byte the host sends takes the
// next request of the recording, and gets the reply recorded for it with its
// recorded timing (the delay to each write from when the request was taken
// up), then the hang-up if the recording has one there.
//
// A byte the recording does not have at that point is reported with its
// place: a frame or register request is answered as the recording goes on
// (the recorded request's reply); text gets no reply and the recording waits
// for its next request. Recorded text that the host does not send again is
// passed over when a request comes instead. Once the recording has ended,
// the next byte finds the line hung up, as a device that is pulled (the last
// reply gets to the host first), or, when it loops, takes the recording's
// first request.
//
// The recording is read as it is played, a request ahead of the host. A
// line found bad on the way is reported as the reader words it, and the line
// hangs up after the reply before it: faulted() tells the caller.
class RecordedDevice
{
public:
    struct Playing
    {
        double speed = 1.0; // 2 plays every delay in half the time
        bool loop = false;
    };
    using Report = std::function<void(const std::string&)>;

    // The longest delay played, whatever the recording and the speed: half
    // the clock's range, so that a deadline counted from any reading of the
    // clock in the first century of a machine's uptime stays inside it.
    static constexpr std::chrono::microseconds kLongestDelay =
        std::chrono::duration_cast<std::chrono::microseconds>(
            std::chrono::steady_clock::duration::max() / 2);

    // name stands for the log in reports. Reads up to the first request's
    // reply, throwing WireLogReadError for a bad line before it, so that a
    // log that is not one is refused before a host sees the line.
    RecordedDevice(std::unique_ptr<RecordedEvents> events, std::string name, Playing playing,
                   Report report);
    RecordedDevice(const wirelog::WireLogContents& log, std::string name, Playing playing,
                   Report report);

    // The reply to the next byte from the host; called on the serving thread.
    TimedReply answer(std::uint8_t byte);
    // Whether the recording was found bad while playing; any thread.
    bool faulted() const { return m_faulted; }

private:
    struct Step
    {
        std::uint8_t request = 0;
        std::size_t line = 0;
        std::chrono::microseconds time{};
        std::vector<TimedBytes> reply;
        std::optional<std::chrono::microseconds> hangUpAfter;
    };

    const Step* front();
    void readAhead();
    void take(const wirelog::RecordedEvent& recorded);
    bool stepLeft();
    TimedReply pulled() const;
    void passRecordedText(std::uint8_t byte);
    TimedReply played(const Step& step) const;
    std::chrono::microseconds scaled(std::chrono::microseconds delay) const;
    void report(std::size_t line, std::uint8_t byte, const std::string& recorded,
                const std::string& outcome) const;

    std::unique_ptr<RecordedEvents> m_events;
    // The steps read and not yet played; the first is whole once another
    // follows or the recording has ended.
    std::deque<Step> m_steps;
    bool m_ended = false;
    bool m_anyStep = false;
    std::atomic<bool> m_faulted = false;
    std::string m_name;
    Playing m_playing;
    Report m_report;
    std::uint64_t m_received = 0;
};

} // namespace pexa::sim
