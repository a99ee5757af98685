// SPDX-License-Identifier: MIT
#include "pexa-sim/RecordedDevice.h"
#include "pexa-sim/SimCommandLine.h"
#include "pexa-sim/SimulatedDevice.h"
#include "posix/Result.h"
#include "posix/SystemCall.h"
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
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace {

namespace fs = std::filesystem;
using pexa::posix::lastErrorIn;
using pexa::posix::Result;
using pexa::posix::UniqueFd;
using Refusal = pexa::posix::Result<void, std::string>;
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
    // The lock beside link, or none for an empty link; fails saying why it
    // could not be taken.
    static Result<LinkLock, std::string> take(const fs::path& link)
    {
        using Taken = Result<LinkLock, std::string>;
        if (link.empty())
            return Taken::success(LinkLock());
        LinkLock lock(link.string() + ".lock");
        if (auto held = lock.hold(link); !held.succeeded()) {
            // Closed, not removed: a lock that was never ours stays.
            lock.m_fd.reset();
            return Taken::failure(held.error());
        }
        return Taken::success(std::move(lock));
    }
    // Removed while still held, so that nobody locks the file on its way out.
    ~LinkLock()
    {
        if (m_fd)
            ::unlink(m_path.c_str());
    }
    LinkLock(LinkLock&&) = default;
    LinkLock& operator=(LinkLock&&) = delete;
    LinkLock(const LinkLock&) = delete;
    LinkLock& operator=(const LinkLock&) = delete;

private:
    LinkLock() = default;
    explicit LinkLock(fs::path path) : m_path(std::move(path)) {}

    Refusal hold(const fs::path& link)
    {
        // The holder removes the file as it ends; a lock on a file already
        // gone from the path would hold nothing, so try again on the new one.
        for (;;) {
            // Beside a link in a shared folder such as /tmp, the name may
            // have been planted by someone else: never follow a link or write
            // to a file that is not this user's own.
            m_fd.reset(::open(m_path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
                              S_IRUSR | S_IWUSR | S_IRGRP | S_IROTH));
            if (!m_fd && errno == ELOOP)
                return refusal("it is a symbolic link");
            if (!m_fd)
                return Refusal::failure(lastErrorIn("cannot open " + m_path.string()));
            if (auto own = ownPlainFile(); !own.succeeded())
                return own;
            if (::flock(m_fd.get(), LOCK_EX | LOCK_NB) != 0) {
                if (errno == EWOULDBLOCK)
                    return Refusal::failure("refusing to take " + link.string() +
                                            ": a running pexa-sim" + holder() + " holds it");
                return Refusal::failure(lastErrorIn("cannot lock " + m_path.string()));
            }
            if (lockedFileIsAtPath())
                break;
        }
        const std::string pid = std::to_string(::getpid()) + "\n";
        if (::ftruncate(m_fd.get(), 0) != 0 || ::write(m_fd.get(), pid.data(), pid.size()) < 0)
            return Refusal::failure(lastErrorIn("cannot write " + m_path.string()));
        return Refusal::success();
    }
    Refusal refusal(const std::string& reason) const
    {
        return Refusal::failure("refusing to use " + m_path.string() + " as the lock: " + reason);
    }
    Refusal ownPlainFile() const
    {
        struct stat locked
        {
        };
        if (::fstat(m_fd.get(), &locked) != 0)
            return Refusal::failure(lastErrorIn("cannot examine " + m_path.string()));
        if (!S_ISREG(locked.st_mode))
            return refusal("not a regular file");
        if (locked.st_uid != ::geteuid())
            return refusal("it belongs to another user (uid " + std::to_string(locked.st_uid) +
                           ")");
        if (locked.st_nlink != 1)
            return refusal("it has other hard links");
        return Refusal::success();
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
    // Fails, saying why, unless link may be made: nothing there, or a
    // symbolic link of this user's; an empty link, none asked for, may. A run
    // asks before it makes anything, so that a refused link leaves no lock or
    // log behind.
    static Refusal refuseUnlessReplaceable(const fs::path& link)
    {
        if (link.empty())
            return Refusal::success();
        std::error_code error;
        const auto status = fs::symlink_status(link, error);
        if (status.type() == fs::file_type::none)
            return Refusal::failure(fs::filesystem_error("symlink_status", link, error).what());
        if (!fs::exists(status))
            return Refusal::success();
        if (!fs::is_symlink(status))
            return Refusal::failure("refusing to replace " + link.string() +
                                    ": not a symbolic link");
        return refuseUnlessOwn(link);
    }

    // The link to target, or none for an empty link; fails saying why.
    static Result<SlaveLink, std::string> make(const fs::path& link, const std::string& target)
    {
        using Made = Result<SlaveLink, std::string>;
        if (link.empty())
            return Made::success(SlaveLink({}, target));
        if (auto replaceable = refuseUnlessReplaceable(link); !replaceable.succeeded())
            return Made::failure(replaceable.error());
        std::error_code error;
        fs::remove(link, error);
        if (error)
            return Made::failure(fs::filesystem_error("cannot remove", link, error).what());
        fs::create_symlink(target, link, error);
        if (error)
            return Made::failure(
                fs::filesystem_error("cannot create symlink", target, link, error).what());
        return Made::success(SlaveLink(link, target));
    }
    ~SlaveLink()
    {
        // Left alone when someone else has pointed it elsewhere meanwhile.
        std::error_code error;
        if (!m_link.empty() && fs::read_symlink(m_link, error) == m_target)
            fs::remove(m_link, error);
    }
    SlaveLink(SlaveLink&& other) noexcept
        : m_link(std::exchange(other.m_link, {})), m_target(std::move(other.m_target))
    {
    }
    SlaveLink& operator=(SlaveLink&&) = delete;
    SlaveLink(const SlaveLink&) = delete;
    SlaveLink& operator=(const SlaveLink&) = delete;

private:
    SlaveLink(fs::path link, fs::path target) : m_link(std::move(link)), m_target(std::move(target))
    {
    }

    // In a shared folder such as /tmp another user's link cannot be removed
    // by anyone but them; say so rather than fail on the removal.
    static Refusal refuseUnlessOwn(const fs::path& link)
    {
        struct stat existing
        {
        };
        if (::lstat(link.c_str(), &existing) == 0 && existing.st_uid != ::geteuid())
            return Refusal::failure("refusing to replace " + link.string() +
                                    ": it belongs to another user (uid " +
                                    std::to_string(existing.st_uid) + "); choose another --link");
        return Refusal::success();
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

    // The log is read as it is played; its first line and the first
    // request's reply are read before serving, so that a file that is not a
    // log is refused before any host sees a line.
    std::optional<sim::RecordedDevice> recorded;
    if (!arguments.replay.empty()) {
        try {
            recorded.emplace(std::make_unique<sim::LoggedEvents>(arguments.replay, say),
                             arguments.replay.string(), arguments.playing, say);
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
        if (const auto replaceable = SlaveLink::refuseUnlessReplaceable(arguments.link);
            !replaceable.succeeded()) {
            say(replaceable.error());
            return 1;
        }
        const auto lock = LinkLock::take(arguments.link);
        if (!lock.succeeded()) {
            say(lock.error());
            return 1;
        }
        SimulatedDevice device(options);
        const auto link = SlaveLink::make(arguments.link, device.slavePath());
        if (!link.succeeded()) {
            say(link.error());
            return 1;
        }
        std::printf("%s\n", device.slavePath().c_str());
        std::fflush(stdout);
        waitForEnd(device, stopSignals);
        if (const auto status = device.status(); !status.succeeded()) {
            say(device.slavePath() + ": " + status.error().message());
            return 1;
        }
        // The fault was told as it was met; the line hung up there.
        if (recorded && recorded->faulted())
            return 2;
    } catch (const std::exception& e) {
        say(e.what());
        return 1;
    }
    return 0;
}
