#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace pexa::bench {

// A program the benchmark starts, with its standard output on a pipe and its
// standard error shared with the benchmark. Ending the object ends the
// program (SIGTERM) and reaps it.
class ChildProcess
{
public:
    // Throws std::system_error when the program cannot be started.
    ChildProcess(const std::string& program, const std::vector<std::string>& arguments);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The next line of output without its newline; nothing when the wait
    // passed or the output ended first.
    std::optional<std::string> readLine(std::chrono::milliseconds wait);
    // Everything up to the end of the output.
    std::string readAll();
    // Waits for the program to end; its exit status, or -1 when a signal
    // ended it. A second call gives the same status.
    int wait();
    // Asks the program to end (SIGTERM) and waits for it.
    int terminate();

private:
    pid_t m_pid = -1;
    int m_output = -1;
    std::string m_buffered;
    std::optional<int> m_status;
};

// The pexa-sim executable of this build, started with the given options, on
// the terminal path it prints first.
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

} // namespace pexa::bench
