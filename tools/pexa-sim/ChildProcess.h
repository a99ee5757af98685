// SPDX-License-Identifier: MIT
#pragma once

#include "posix/UniqueFd.h"

#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace pexa::sim {

// A program started by a test or a benchmark, with its standard output on a
// pipe and its standard error either shared or on a pipe of its own. Ending
// the object kills a program still running and reaps it.
class ChildProcess
{
public:
    enum class Errors
    {
        Shared,
        Captured
    };

    // Throws std::system_error when the program cannot be started.
    ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                 Errors errors = Errors::Shared);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The next line of output without its newline; nothing when the wait
    // passed or the output ended first.
    std::optional<std::string> readLine(std::chrono::milliseconds wait);
    // Everything up to the end of the output, or of the captured errors.
    std::string readAll();
    std::string readAllErrors();

    // The process id, for reading the program's CPU clock or memory from
    // outside.
    pid_t pid() const { return m_pid; }
    void signal(int number);
    // Waits for the program to end: its exit status, or -1 when a signal
    // ended it, or when it did not end within the wait (it is then killed).
    // A second call gives the same status.
    int wait(std::optional<std::chrono::milliseconds> limit = std::nullopt);
    // Asks the program to end (SIGTERM) and waits for it.
    int terminate();

private:
    pid_t m_pid = -1;
    posix::UniqueFd m_pidFd;
    posix::UniqueFd m_output;
    posix::UniqueFd m_errors;
    std::string m_buffered;
    std::optional<int> m_status;
};

// The pexa-sim executable of this build.
const char* simulatorExecutable();

// pexa-sim started with the given options, on the terminal path it prints
// first.
class Simulator
{
public:
    // Throws std::runtime_error when the simulator gives no path.
    explicit Simulator(const std::vector<std::string>& options);

    const std::string& path() const { return m_path; }
    // Ends the simulator, so that its log is complete.
    void stop() { m_process.terminate(); }

private:
    ChildProcess m_process;
    std::string m_path;
};

} // namespace pexa::sim
