// SPDX-License-Identifier: MIT
#include "pexa-sim/ChildProcess.h"

#include "posix/SystemCall.h"

#include <array>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace pexa::sim {

using posix::lastError;
using posix::retryOnInterrupt;
using posix::UniqueFd;

namespace {
// Starts a program with its standard output, and on request its standard error, on pipes, then
// reads from it, signals it and collects its exit status. Output read past the end of a line waits
// in m_buffered, which readLine and readAll both draw on first. Once wait has reaped the child,
// m_status holds the result and no further signal is sent, because the system may give the process
// ID to another process. Simulator builds on this and takes the first line of output as its
// terminal path.
constexpr std::size_t kReadChunk = 4096;

// The read end comes first, the write end second. Close-on-exec keeps both out of the child, while
// the copies dup2 makes for it there stay open.
std::pair<UniqueFd, UniqueFd> makePipe()
{
    std::array<int, 2> ends{};
    if (::pipe2(ends.data(), O_CLOEXEC) != 0)
        throw std::system_error(lastError(), "pipe");
    return {UniqueFd(ends[0]), UniqueFd(ends[1])};
}

// Also true once the writers have closed the pipe, as poll then reports a hang-up; the read that
// follows finds the end.
bool readable(int fd, std::chrono::milliseconds wait)
{
    pollfd p{fd, POLLIN, 0};
    return retryOnInterrupt([&] { return ::poll(&p, 1, static_cast<int>(wait.count())); }) > 0;
}

// Appends what one read gives; false at the end of the output or on a failure.
bool readSome(int fd, std::string& text)
{
    std::array<char, kReadChunk> chunk;
    const auto n = retryOnInterrupt([&] { return ::read(fd, chunk.data(), chunk.size()); });
    if (n <= 0)
        return false;
    text.append(chunk.data(), static_cast<std::size_t>(n));
    return true;
}

std::string readToEnd(int fd)
{
    std::string text;
    while (readSome(fd, text)) {
    }
    return text;
}
} // namespace

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                           Errors errors)
{
    auto [output, outputEnd] = makePipe();
    std::optional<std::pair<UniqueFd, UniqueFd>> errorPipe;
    if (errors == Errors::Captured)
        errorPipe = makePipe();

    // posix_spawn wants pointers to non-const characters and a null at the end. They point into
    // program and arguments, which outlive the call.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outputEnd.get(), STDOUT_FILENO);
    if (errorPipe)
        posix_spawn_file_actions_adddup2(&actions, errorPipe->second.get(), STDERR_FILENO);
    // The child starts with no signal blocked, whatever this thread blocks.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    // posix_spawn returns its error number instead of setting errno, so the exception is built
    // from the result.
    const int failure =
        ::posix_spawn(&m_pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (failure != 0)
        throw std::system_error(failure, std::system_category(), "cannot start " + program);

    // Only the read ends are kept. The write ends go with the constructor's locals: with one still
    // open here, reading would never reach the end.
    m_output = std::move(output);
    if (errorPipe)
        m_errors = std::move(errorPipe->first);
    // This descriptor turns readable when the child ends, which lets wait poll for it with a
    // limit.
    m_pidFd.reset(static_cast<int>(::syscall(SYS_pidfd_open, m_pid, 0)));
}

ChildProcess::~ChildProcess()
{
    if (!m_status) {
        ::kill(m_pid, SIGKILL);
        wait();
    }
}

// With "a\nb" buffered, returns "a" and keeps "b" for the next call. The deadline is set once, so
// output arriving in pieces doesn't extend it, and an unfinished line stays buffered when this
// gives up.
std::optional<std::string> ChildProcess::readLine(std::chrono::milliseconds wait)
{
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        if (const auto end = m_buffered.find('\n'); end != std::string::npos) {
            std::string line = m_buffered.substr(0, end);
            m_buffered.erase(0, end + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !readable(m_output.get(), left) ||
            !readSome(m_output.get(), m_buffered))
            return std::nullopt;
    }
}

std::string ChildProcess::readAll()
{
    return std::exchange(m_buffered, {}) + readToEnd(m_output.get());
}

std::string ChildProcess::readAllErrors()
{
    return m_errors.get() >= 0 ? readToEnd(m_errors.get()) : std::string();
}

void ChildProcess::signal(int number)
{
    if (!m_status)
        ::kill(m_pid, number);
}

// Gives the exit code, or -1 if a signal ended the child or the limit ran out, in which case it is
// killed first. Later calls return the stored result, as a child can be reaped only once.
int ChildProcess::wait(std::optional<std::chrono::milliseconds> limit)
{
    if (m_status)
        return *m_status;
    const bool ended = !limit || readable(m_pidFd.get(), *limit);
    if (!ended)
        ::kill(m_pid, SIGKILL);
    int status = 0;
    retryOnInterrupt([&] { return ::waitpid(m_pid, &status, 0); });
    m_status = ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return *m_status;
}

// Returns the child's own exit code if it handles SIGTERM and exits, and -1 if the signal ends it.
int ChildProcess::terminate()
{
    signal(SIGTERM);
    return wait();
}

const char* simulatorExecutable()
{
    return PEXA_SIM_EXECUTABLE;
}

Simulator::Simulator(const std::vector<std::string>& options)
    : m_process(simulatorExecutable(), options)
{
    using namespace std::chrono_literals;
    // If no path comes within 10 seconds and this throws, m_process is already built, so its
    // destructor kills and reaps the child.
    auto path = m_process.readLine(10s);
    if (!path || path->empty())
        throw std::runtime_error("pexa-sim gave no terminal path");
    m_path = std::move(*path);
}

} // namespace pexa::sim
