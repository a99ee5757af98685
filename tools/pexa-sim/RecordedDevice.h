// SPDX-License-Identifier: MIT
#pragma once

#include "pexa-sim/SimOptions.h"
#include "wirelog/WireLogReader.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pexa::sim {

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

    // name stands for the log in reports.
    RecordedDevice(const wirelog::WireLogContents& log, std::string name, Playing playing,
                   Report report);

    // The reply to the next byte from the host; called on the serving thread.
    TimedReply answer(std::uint8_t byte);

private:
    struct Step
    {
        std::uint8_t request = 0;
        std::size_t line = 0;
        std::chrono::microseconds time{};
        std::vector<TimedBytes> reply;
        std::optional<std::chrono::microseconds> hangUpAfter;
    };

    bool stepLeft();
    TimedReply pulled() const;
    void passRecordedText(std::uint8_t byte);
    TimedReply played(const Step& step) const;
    std::chrono::microseconds scaled(std::chrono::microseconds delay) const;
    void report(std::size_t line, std::uint8_t byte, const std::string& recorded,
                const std::string& outcome) const;

    std::vector<Step> m_steps;
    std::string m_name;
    Playing m_playing;
    Report m_report;
    std::size_t m_next = 0;
    std::uint64_t m_received = 0;
};

} // namespace pexa::sim
