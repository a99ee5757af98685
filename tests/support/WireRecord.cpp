// SPDX-License-Identifier: MIT
#include "support/WireRecord.h"

#include <algorithm>
#include <atomic>
#include <unistd.h>

namespace pexa::test {

using sim::WireEvent;

// Turns a simulated device's wire log into facts that tests can assert, and manages a symbolic
// link for tests that swap devices. The log helpers filter events by kind: a Received event gives
// a byte from the host, and a Sent event carries both the request byte and the reply to it.
// PathLink reserves a name on construction, but nothing exists there until pointAt makes the link.
Bytes requestsTaken(const sim::WireLog& log)
{
    Bytes taken;
    for (const auto& event : log.events()) {
        if (event.kind == WireEvent::Kind::Received)
            taken.push_back(event.byte);
    }
    return taken;
}

std::size_t receivedCount(const std::vector<WireEvent>& events)
{
    return static_cast<std::size_t>(std::count_if(events.begin(), events.end(), [](const auto& e) {
        return e.kind == WireEvent::Kind::Received;
    }));
}

std::size_t replyCount(const std::vector<WireEvent>& events, std::uint8_t request)
{
    return static_cast<std::size_t>(
        std::count_if(events.begin(), events.end(), [request](const auto& e) {
            return e.kind == WireEvent::Kind::Sent && e.byte == request;
        }));
}

std::vector<Bytes> repliesTo(const sim::WireLog& log, std::uint8_t request)
{
    std::vector<Bytes> replies;
    for (const auto& event : log.events()) {
        if (event.kind == WireEvent::Kind::Sent && event.byte == request)
            replies.push_back(event.reply);
    }
    return replies;
}

std::optional<Bytes> lastReplyTo(const sim::WireLog& log, std::uint8_t request)
{
    auto replies = repliesTo(log, request);
    if (replies.empty())
        return std::nullopt;
    return std::move(replies.back());
}

bool endsInHangUp(const std::vector<WireEvent>& events)
{
    return !events.empty() && events.back().kind == WireEvent::Kind::HungUp;
}

PathLink::PathLink()
{
    // Unique within the machine: per process, and per link within it.
    static std::atomic<int> links{0};
    // The first link of process 4711 is named pexa-link-4711-1, the second pexa-link-4711-2.
    m_path = std::filesystem::temp_directory_path() /
             ("pexa-link-" + std::to_string(::getpid()) + "-" + std::to_string(++links));
}

PathLink::~PathLink()
{
    remove();
}

void PathLink::pointAt(const std::string& target)
{
    // create_symlink fails when the name is already taken, so the old link has to go first.
    remove();
    std::filesystem::create_symlink(target, m_path);
}

void PathLink::remove()
{
    // Deletes the link and not its target; a link that is already gone is no error, so repeated
    // calls are fine.
    std::filesystem::remove(m_path);
}

} // namespace pexa::test
