/*
 * Starts a program with its standard output on a pipe, reads that output by line or to its end,
 * then ends and reaps the program. Both ways of reading share m_buffered, so bytes that arrive
 * beyond one line wait there for the next call. Once the program is reaped its status stays in
 * m_status, which also tells later calls that the process id must no longer be signalled or waited
 * for. The simulator wrapper takes its terminal path from the first line read this way.
 */
#include "support/ChildProcess.h"

#include "serial/SystemCall.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>
#include <utility>

extern char** environ;

namespace pexa::bench {

using sys::retryOnInterrupt;

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments)
{
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
        throw std::system_error(errno, std::system_category(), "pipe");
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The duplicate on standard output does not carry close-on-exec, so it survives the exec while
    // both original pipe ends close in the child.
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    const int failure =
        ::posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    // posix_spawn returns the error number itself, so errno is not consulted here.
    if (failure != 0) {
        ::close(pipeEnds[0]);
        throw std::system_error(failure, std::system_category(), "cannot start " + program);
    }
    m_output = pipeEnds[0];
}

ChildProcess::~ChildProcess()
{
    terminate();
    ::close(m_output);
}

std::optional<std::string> ChildProcess::readLine(std::chrono::milliseconds wait)
{
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        // The buffer is searched before the clock is looked at, so a line already received is
        // returned even with a wait of zero.
        if (const auto end = m_buffered.find('\n'); end != std::string::npos) {
            std::string line = m_buffered.substr(0, end);
            m_buffered.erase(0, end + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd p{m_output, POLLIN, 0};
        if (left.count() <= 0 ||
            retryOnInterrupt([&] { return ::poll(&p, 1, static_cast<int>(left.count())); }) <= 0)
            return std::nullopt;
        char chunk[512];
        const auto n = retryOnInterrupt([&] { return ::read(m_output, chunk, sizeof chunk); });
        // At the end of the output an unfinished line stays in m_buffered, where readAll() still
        // finds it.
        if (n <= 0)
            return std::nullopt;
        m_buffered.append(chunk, static_cast<std::size_t>(n));
    }
}

// Blocks with no time limit until every holder of the pipe's write end has closed it. Text left
// over from readLine() comes first in the result.
std::string ChildProcess::readAll()
{
    char chunk[4096];
    for (;;) {
        const auto n = retryOnInterrupt([&] { return ::read(m_output, chunk, sizeof chunk); });
        if (n <= 0)
            break;
        m_buffered.append(chunk, static_cast<std::size_t>(n));
    }
    return std::exchange(m_buffered, {});
}

int ChildProcess::wait()
{
    if (!m_status) {
        int status = 0;
        retryOnInterrupt([&] { return ::waitpid(m_pid, &status, 0); });
        m_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return *m_status;
}

int ChildProcess::terminate()
{
    // After reaping, the system may give the same id to another process, so the signal is sent
    // only while no status is stored.
    if (!m_status)
        ::kill(m_pid, SIGTERM);
    return wait();
}

Simulator::Simulator(const std::vector<std::string>& options)
    : m_process(PEXA_SIM_EXECUTABLE, options)
{
    using namespace std::chrono_literals;
    auto path = m_process.readLine(10s);
    if (!path || path->empty())
        throw std::runtime_error("pexa-sim gave no terminal path");
    m_path = std::move(*path);
}

} // namespace pexa::bench
