// SPDX-License-Identifier: MIT
#pragma once

#include "pexa-sim/WireLog.h"
#include "support/Bytes.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace pexa::test {

// A register byte as the signed registers give it: two's complement.
inline int asSigned(std::uint8_t byte)
{
    return static_cast<std::int8_t>(byte);
}

// What a simulated device's wire log says: the evidence the tests hold the
// window against.
Bytes requestsTaken(const sim::WireLog& log); // every rx byte, in order
std::vector<Bytes> repliesTo(const sim::WireLog& log, std::uint8_t request); // its tx lines
// Counts for WireLog::waitFor's checks, which must not read the log themselves.
std::size_t receivedCount(const std::vector<sim::WireEvent>& events);
std::size_t replyCount(const std::vector<sim::WireEvent>& events, std::uint8_t request);
bool endsInHangUp(const std::vector<sim::WireEvent>& events);
std::optional<Bytes> lastReplyTo(const sim::WireLog& log, std::uint8_t request);

// A link path that the test points at one device after another, as udev's
// by-id links or pexa-sim's --link follow a device that comes back.
class PathLink
{
public:
    PathLink();
    ~PathLink();
    PathLink(const PathLink&) = delete;
    PathLink& operator=(const PathLink&) = delete;

    void pointAt(const std::string& target);
    // The device is gone and its link with it, as udev removes a by-id link
    // on an unplug. Left dangling, the link would lead to the next pseudo-
    // terminal given the gone one's number, another test's device.
    void remove();
    std::string path() const { return m_path.string(); }

private:
    std::filesystem::path m_path;
};

} // namespace pexa::test
