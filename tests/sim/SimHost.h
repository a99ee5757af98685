// SPDX-License-Identifier: MIT
#pragma once

#include "pexa-sim/ChildProcess.h"
#include "pexa-sim/SimulatedDevice.h"
#include "pexa-sim/WireLog.h"
#include "posix/UniqueFd.h"
#include "protocol/DeviceProtocol.h"
#include "support/Bytes.h"
#include "support/Scratch.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace pexa::sim {

// For readable failures.
void PrintTo(WireEvent::Kind kind, std::ostream* os);
void PrintTo(const WireEvent& event, std::ostream* os);

} // namespace pexa::sim

namespace pexa::test {

using namespace std::chrono_literals;
using sim::SimOptions;
using sim::SimulatedDevice;
using sim::WireEvent;

inline constexpr std::uint8_t kFrame = protocol::kFrameRequest;

// How long to wait for bytes that should come, and for bytes that should not.
// Waits for the first end as soon as the bytes are there; the second only
// bounds how long a wrong byte gets to show up.
inline constexpr std::chrono::milliseconds kPatience = 10s;
inline constexpr std::chrono::milliseconds kQuietSpell = 200ms;

// The host's end of a simulated line: the slave opened by path, as pexa opens
// a serial node.
class SimHost
{
public:
    explicit SimHost(const std::string& path);

    int fd() const { return m_fd.get(); }
    void send(const std::vector<std::uint8_t>& bytes);
    // Reads until count bytes came, the wait passed or the line hung up.
    std::vector<std::uint8_t> receive(std::size_t count,
                                      std::chrono::milliseconds wait = kPatience);
    // Sends one request and reads the expected number of reply bytes.
    std::vector<std::uint8_t> ask(std::uint8_t request, std::size_t count);
    // Whatever else arrives within a quiet spell.
    std::vector<std::uint8_t> listen() { return receive(SIZE_MAX, kQuietSpell); }
    // Whether a read found the line hung up (POLLHUP, end of file or EIO).
    bool hungUp() const { return m_hungUp; }

private:
    posix::UniqueFd m_fd;
    bool m_hungUp = false;
};

// pexa-sim run with its standard output and error on pipes.
class SimProcess
{
public:
    explicit SimProcess(const std::vector<std::string>& arguments)
        : m_process(sim::simulatorExecutable(), arguments, sim::ChildProcess::Errors::Captured)
    {
    }

    std::string firstLine() { return m_process.readLine(kPatience).value_or(""); }
    void signal(int number) { m_process.signal(number); }
    // The exit status, or -1 when it does not end within kPatience (it is
    // then killed).
    int exitStatus() { return m_process.wait(kPatience); }
    // The rest of an output once the process has ended.
    std::string standardOutput() { return m_process.readAll(); }
    std::string standardError() { return m_process.readAllErrors(); }

private:
    sim::ChildProcess m_process;
};

// A file as its lines.
std::vector<std::string> fileLines(const std::filesystem::path& file);

// The events of one kind, in order.
std::vector<sim::WireEvent> eventsOf(const std::vector<sim::WireEvent>& events,
                                     sim::WireEvent::Kind kind);
// Waits until the device has taken up that many bytes, or at most kPatience.
bool waitUntilTaken(const sim::WireLog& log, std::size_t count);

} // namespace pexa::test
