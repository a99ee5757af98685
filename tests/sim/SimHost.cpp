// SPDX-License-Identifier: MIT
#include "SimHost.h"

#include "posix/SystemCall.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <stdexcept>
#include <system_error>
#include <unistd.h>

namespace pexa::sim {

// Drives the host's end of a simulated line through plain open, write, poll and read calls, and
// helps tests look into the device's event log. send puts out whole requests and receive collects
// replies up to a count, a deadline or a hang-up; ask joins the two. A hang-up found by receive is
// remembered, and later calls of receive then return empty at once.
void PrintTo(WireEvent::Kind kind, std::ostream* os)
{
    switch (kind) {
    case WireEvent::Kind::Received:
        *os << "Received";
        return;
    case WireEvent::Kind::Sent:
        *os << "Sent";
        return;
    case WireEvent::Kind::HungUp:
        *os << "HungUp";
        return;
    }
}

void PrintTo(const WireEvent& event, std::ostream* os)
{
    PrintTo(event.kind, os);
    *os << " at " << event.time.count() << " us, byte " << int{event.byte} << ", "
        << event.reply.size() << " reply bytes";
}

} // namespace pexa::sim

namespace pexa::test {

// O_NOCTTY keeps the line from becoming the test's controlling terminal, and O_CLOEXEC keeps the
// descriptor out of programs run later by exec.
SimHost::SimHost(const std::string& path)
    : m_fd(posix::retryOnInterrupt(
          [&] { return ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC); }))
{
    if (!m_fd)
        throw std::system_error(posix::lastError(), "open " + path);
}

void SimHost::send(const std::vector<std::uint8_t>& bytes)
{
    // A write may take only part of the bytes, so the rest is offered again from where it stopped.
    for (std::size_t done = 0; done < bytes.size();) {
        const auto n = posix::retryOnInterrupt(
            [&] { return ::write(m_fd.get(), bytes.data() + done, bytes.size() - done); });
        if (n < 0)
            throw std::system_error(posix::lastError(), "write to the simulated device");
        done += static_cast<std::size_t>(n);
    }
}

std::vector<std::uint8_t> SimHost::receive(std::size_t count, std::chrono::milliseconds wait)
{
    std::vector<std::uint8_t> got;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (got.size() < count && !m_hungUp) {
        // Rounded up, so 0.4 ms left becomes a poll of 1 ms and not of 0. Past the deadline the
        // value is held at 0, because a negative timeout would make poll wait without end.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd p{m_fd.get(), POLLIN, 0};
        const int ready = posix::retryOnInterrupt([&] {
            return ::poll(&p, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 0)));
        });
        if (ready <= 0)
            break;
        // A read takes no more than is still wanted, so later bytes stay on the line for the next
        // call: a count of 600 allows 512, then 88.
        std::array<std::uint8_t, 512> buffer{};
        const auto n = posix::retryOnInterrupt([&] {
            return ::read(m_fd.get(), buffer.data(), std::min(buffer.size(), count - got.size()));
        });
        // The read, not the poll's flags, decides on a hang-up: end of file and an error both
        // count as one.
        if (n <= 0) {
            m_hungUp = true;
            break;
        }
        got.insert(got.end(), buffer.begin(), buffer.begin() + n);
    }
    return got;
}

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): a request, then its reply's length
std::vector<std::uint8_t> SimHost::ask(std::uint8_t request, std::size_t count)
{
    send({request});
    return receive(count);
}

std::vector<std::string> fileLines(const std::filesystem::path& file)
{
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::vector<sim::WireEvent> eventsOf(const std::vector<sim::WireEvent>& events,
                                     sim::WireEvent::Kind kind)
{
    std::vector<sim::WireEvent> picked;
    std::copy_if(events.begin(), events.end(), std::back_inserter(picked),
                 [&](const sim::WireEvent& event) { return event.kind == kind; });
    return picked;
}

bool waitUntilTaken(const sim::WireLog& log, std::size_t count)
{
    return log.waitFor(
        [&](const auto& events) {
            return eventsOf(events, sim::WireEvent::Kind::Received).size() >= count;
        },
        kPatience);
}

} // namespace pexa::test
