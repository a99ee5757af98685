// SPDX-License-Identifier: MIT
#include "pexa-sim/RecordedDevice.h"
#include "pexa-sim/SimCommandLine.h"
#include "pexa-sim/SimulatedDevice.h"
#include "posix/UniqueFd.h"
#include "text/PrintableText.h"
#include "wirelog/WireLogReader.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <exception>
#include <fcntl.h>
#include <filesystem>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using pexa::posix::UniqueFd;
namespace sim = pexa::sim;
using pexa::sim::BadArguments;
using pexa::sim::SimOptions;
using pexa::sim::SimulatedDevice;

// One line on standard error. What it says of paths, of the command line and
// of a log's lines is shown printable: none of it can forge a line or steer
// the terminal.
void say(const std::string& message)
{
    std::fprintf(stderr, "pexa-sim: %s\n", pexa::text::printable(message).c_str());
}

// A lock beside the link, held for as long as the simulator runs, so that a
// second simulator cannot take the link over and strand the first. The
// kernel lets go of a lock when its holder dies: one left by a simulator that
// crashed stands in nobody's way.
class LinkLock
{
public:
    explicit LinkLock(const fs::path& link)
    {
        if (link.empty())
            return;
        m_path = link.string() + ".lock";
        // The holder removes the file as it ends; a lock on a file already
        // gone from the path would hold nothing, so try again on the new one.
        for (;;) {
            // Beside a link in a shared folder such as /tmp, the name may
            // have been planted by someone else: never follow a link or write
            // to a file that is not this user's own.
            m_fd.reset(::open(m_path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
                              S_IRUSR | S_IWUSR | S_IRGRP | S_IROTH));
            if (!m_fd && errno == ELOOP)
                refuse("it is a symbolic link");
            if (!m_fd)
                throw std::system_error(errno, std::system_category(),
                                        "cannot open " + m_path.string());
            refuseUnlessOwnPlainFile();
            if (::flock(m_fd.get(), LOCK_EX | LOCK_NB) != 0) {
                if (errno == EWOULDBLOCK)
                    throw std::runtime_error("refusing to take " + link.string() +
                                             ": a running pexa-sim" + holder() + " holds it");
                throw std::system_error(errno, std::system_category(),
                                        "cannot lock " + m_path.string());
            }
            if (lockedFileIsAtPath())
                break;
        }
        const std::string pid = std::to_string(::getpid()) + "\n";
        if (::ftruncate(m_fd.get(), 0) != 0 || ::write(m_fd.get(), pid.data(), pid.size()) < 0)
            throw std::system_error(errno, std::system_category(),
                                    "cannot write " + m_path.string());
    }
    // Removed while still held, so that nobody locks the file on its way out.
    ~LinkLock()
    {
        if (m_fd)
            ::unlink(m_path.c_str());
    }
    LinkLock(const LinkLock&) = delete;
    LinkLock& operator=(const LinkLock&) = delete;

private:
    [[noreturn]] void refuse(const std::string& reason) const
    {
        throw std::runtime_error("refusing to use " + m_path.string() + " as the lock: " + reason);
    }
    void refuseUnlessOwnPlainFile() const
    {
        struct stat locked
        {
        };
        if (::fstat(m_fd.get(), &locked) != 0)
            throw std::system_error(errno, std::system_category(),
                                    "cannot examine " + m_path.string());
        if (!S_ISREG(locked.st_mode))
            refuse("not a regular file");
        if (locked.st_uid != ::geteuid())
            refuse("it belongs to another user (uid " + std::to_string(locked.st_uid) + ")");
        if (locked.st_nlink != 1)
            refuse("it has other hard links");
    }
    // Compared with the name itself, not with what it may point to.
    bool lockedFileIsAtPath() const
    {
        struct stat locked
        {
        };
        struct stat atPath
        {
        };
        return ::fstat(m_fd.get(), &locked) == 0 && ::lstat(m_path.c_str(), &atPath) == 0 &&
               locked.st_dev == atPath.st_dev && locked.st_ino == atPath.st_ino;
    }
    // " (pid N)" as the holder wrote it, or nothing before it has.
    std::string holder() const
    {
        std::array<char, std::numeric_limits<long>::digits10 + 2> text{};
        const auto length = ::pread(m_fd.get(), text.data(), text.size() - 1, 0);
        long pid = 0;
        if (length > 0)
            std::from_chars(text.data(), text.data() + length, pid);
        return pid > 0 ? " (pid " + std::to_string(pid) + ")" : "";
    }

    fs::path m_path;
    UniqueFd m_fd;
};

// A symbolic link to the slave for as long as the simulator runs.
class SlaveLink
{
public:
    // Throws, saying why, unless link may be made: nothing there, or a
    // symbolic link of this user's. A run asks before it makes anything, so
    // that a refused link leaves no lock or log behind.
    static void refuseUnlessReplaceable(const fs::path& link)
    {
        const auto status = fs::symlink_status(link);
        if (!fs::exists(status))
            return;
        if (!fs::is_symlink(status))
            throw std::runtime_error("refusing to replace " + link.string() +
                                     ": not a symbolic link");
        refuseUnlessOwn(link);
    }

    SlaveLink(fs::path link, const std::string& target) : m_link(std::move(link)), m_target(target)
    {
        if (m_link.empty())
            return;
        refuseUnlessReplaceable(m_link);
        fs::remove(m_link);
        fs::create_symlink(m_target, m_link);
    }
    ~SlaveLink()
    {
        // Left alone when someone else has pointed it elsewhere meanwhile.
        std::error_code error;
        if (!m_link.empty() && fs::read_symlink(m_link, error) == m_target)
            fs::remove(m_link, error);
    }
    SlaveLink(const SlaveLink&) = delete;
    SlaveLink& operator=(const SlaveLink&) = delete;

private:
    // In a shared folder such as /tmp another user's link cannot be removed
    // by anyone but them; say so rather than fail on the removal.
    static void refuseUnlessOwn(const fs::path& link)
    {
        struct stat existing
        {
        };
        if (::lstat(link.c_str(), &existing) == 0 && existing.st_uid != ::geteuid())
            throw std::runtime_error("refusing to replace " + link.string() +
                                     ": it belongs to another user (uid " +
                                     std::to_string(existing.st_uid) + "); choose another --link");
    }
    fs::path m_link;
    fs::path m_target;
};

// Signals are taken synchronously; the tick notices the device ending on its
// own, by a hang-up or a failure.
void waitForEnd(const SimulatedDevice& device, const sigset_t& stopSignals)
{
    const timespec tick{0, 50'000'000};
    while (!device.finished()) {
        if (::sigtimedwait(&stopSignals, nullptr, &tick) > 0)
            return;
    }
}

} // namespace

int main(int argc, char** argv)
{
    sim::Arguments arguments;
    try {
        arguments = sim::parseArguments(argc, argv);
    } catch (const BadArguments& bad) {
        say(bad.what());
        std::fputs(sim::kUsage, stderr);
        return 2;
    }
    if (arguments.help) {
        std::fputs(sim::kUsage, stdout);
        return 0;
    }
    if (arguments.version) {
        std::printf("pexa-sim %s\n", PEXA_VERSION);
        return 0;
    }

    // Read whole before serving, so that a log that is not one is refused
    // before any host sees a line.
    std::optional<sim::RecordedDevice> recorded;
    if (!arguments.replay.empty()) {
        try {
            const auto log = pexa::wirelog::readWireLog(arguments.replay);
            if (log.cutOffLine)
                say(arguments.replay.string() + ":" + std::to_string(*log.cutOffLine) +
                    ": cut off in the middle of the line; replaying the " +
                    std::to_string(*log.cutOffLine - 1) + " whole lines before it");
            recorded.emplace(log, arguments.replay.string(), arguments.playing, say);
        } catch (const pexa::wirelog::WireLogReadError& bad) {
            say(bad.what());
            return 2;
        }
        arguments.options.replay = [&recorded](std::uint8_t byte) {
            return recorded->answer(byte);
        };
    }

    // Blocked before the device's thread starts, so that it inherits the mask
    // and the signals reach waitForEnd() only.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&stopSignals, signal);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    try {
        SimOptions options = arguments.options;
        options.recordInMemory = false;
        if (!arguments.link.empty())
            SlaveLink::refuseUnlessReplaceable(arguments.link);
        const LinkLock lock(arguments.link);
        SimulatedDevice device(options);
        const SlaveLink link(arguments.link, device.slavePath());
        std::printf("%s\n", device.slavePath().c_str());
        std::fflush(stdout);
        waitForEnd(device, stopSignals);
        if (const auto status = device.status(); !status.succeeded()) {
            say(device.slavePath() + ": " + status.error().message());
            return 1;
        }
    } catch (const std::exception& e) {
        say(e.what());
        return 1;
    }
    return 0;
}
