// SPDX-License-Identifier: MIT
#include "pexa-sim/RecordedDevice.h"
#include "pexa-sim/SimulatedDevice.h"
#include "posix/FileIdentity.h"
#include "posix/UniqueFd.h"
#include "protocol/DeviceProtocol.h"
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
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <type_traits>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using pexa::posix::FileIdentity;
using pexa::posix::UniqueFd;
namespace sim = pexa::sim;
using pexa::sim::SimOptions;
using pexa::sim::SimulatedDevice;

constexpr const char* kUsage = R"(usage: pexa-sim [options]
Simulates the device on a pseudo-terminal and prints the terminal's path as the
first line of output. Runs until interrupted or until it hangs up.

  --link PATH        make PATH a symbolic link to the terminal while running
                     (an existing symbolic link is replaced, nothing else);
                     PATH.lock marks it taken while running, and a second
                     simulator asking for the same PATH is refused
  --log FILE         write the wire log to FILE
  --replay FILE      answer as the device recorded in the wire log FILE did,
                     with its timing and hang-up, then hang up at its end;
                     --pace-baud and the options after it do nothing then
  --speed F          play the recorded delays F times as fast (0.01 to 100)
  --loop             start the recording again at its end
  --pace-baud B      keep to the pace of a line at B baud, 10 bits a byte
  --adapter-latency MS
                     hand reply bytes over as a USB serial adapter with a
                     latency timer of MS ms (1 to 255) does: the bytes sent
                     (at the pace of --pace-baud and --dribble) wait until 62
                     wait or MS ms have passed since the first, then go
                     together
  --silent           never answer
  --short N          send frames of N bytes (0 to 255)
  --extra N          send N more bytes after each frame
  --dribble US       leave US microseconds between reply bytes
  --garbage P        replace each reply byte by a random one with probability P
  --hangup-after N   hang up after N frame or register requests; a frame
                     request then gets only the first half of its frame
  --chatter          answer each carriage return with "OK\r\n"
  --seed S           seed for the random bytes (default 1)
  -h, --help         show this and exit
  --version          show the version and exit
)";

struct Arguments
{
    SimOptions options;
    fs::path link;
    fs::path replay;
    sim::RecordedDevice::Playing playing;
    bool help = false;
    bool version = false;
};

// One line on standard error. What it says of paths, of the command line and
// of a log's lines is shown printable: none of it can forge a line or steer
// the terminal.
void say(const std::string& message)
{
    std::fprintf(stderr, "pexa-sim: %s\n", pexa::text::printable(message).c_str());
}

// A command line that cannot be taken, saying what is wrong with it.
struct BadArguments : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

template <typename T> std::string shown(T value)
{
    if constexpr (std::is_floating_point_v<T>) {
        constexpr std::size_t kTextSize = 32; // enough for any "%g"
        std::array<char, kTextSize> text{};
        std::snprintf(text.data(), text.size(), "%g", value);
        return text.data();
    } else {
        return std::to_string(value);
    }
}

std::string invalidValue(std::string_view flag, std::string_view value)
{
    return "invalid value '" + std::string(value) + "' for " + std::string(flag);
}

template <typename T> T number(std::string_view flag, std::string_view text, T min, T max)
{
    T value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Written so that a NaN fails it too.
    if (error != std::errc() || end != text.data() + text.size() || !(value >= min && value <= max))
        throw BadArguments(invalidValue(flag, text) + " (" + shown(min) + " to " + shown(max) +
                           ")");
    return value;
}

fs::path path(std::string_view flag, std::string_view text)
{
    if (text.empty())
        throw BadArguments(invalidValue(flag, text) + " (a path)");
    return text;
}

// The options of --replay; false when flag is none of them.
template <typename Value>
bool takeReplayOption(Arguments& arguments, std::string_view flag, const Value& value)
{
    constexpr double kSlowestSpeed = 0.01;
    constexpr double kFastestSpeed = 100.0;
    if (flag == "--replay")
        arguments.replay = path(flag, value());
    else if (flag == "--speed")
        arguments.playing.speed = number(flag, value(), kSlowestSpeed, kFastestSpeed);
    else if (flag == "--loop")
        arguments.playing.loop = true;
    else
        return false;
    return true;
}

// The log is emptied as it opens: on the recording played, or on the link or
// its lock, it would destroy what the other option names.
void refuseALogOnAnotherFile(const Arguments& arguments)
{
    const fs::path& log = arguments.options.logFile;
    if (log.empty())
        return;
    const FileIdentity logFile(log);
    // what: the other option's file, as the user would name it.
    const auto refuseOn = [&](const fs::path& other, const std::string& what) {
        if (!other.empty() && logFile.sameFileAs(FileIdentity(other)))
            throw BadArguments("--log '" + log.string() + "' is " + what);
    };
    const std::string link = arguments.link.string();
    refuseOn(arguments.replay, "the recording of --replay '" + arguments.replay.string() + "'");
    refuseOn(arguments.link, "the link of --link '" + link + "'");
    if (!link.empty())
        refuseOn(link + ".lock", "the lock of --link '" + link + "'");
}

Arguments parseArguments(int argc, char** argv)
{
    constexpr auto kMaxCount = std::size_t{1} << 20;
    constexpr unsigned kMaxBaud = 10'000'000U;
    constexpr std::size_t kLongestShortFrame = pexa::protocol::kFrameSize - 1;
    constexpr unsigned kMaxDribbleMicros = 60'000'000U; // a minute
    constexpr unsigned kMaxAdapterLatencyMillis = 255;  // what such adapters take
    Arguments arguments;
    SimOptions& options = arguments.options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view flag = argv[i];
        const auto value = [&] {
            if (i + 1 == argc)
                throw BadArguments("option " + std::string(flag) + " needs a value");
            return std::string_view(argv[++i]);
        };
        if (flag == "--help" || flag == "-h")
            arguments.help = true;
        else if (flag == "--version")
            arguments.version = true;
        else if (flag == "--silent")
            options.silent = true;
        else if (flag == "--chatter")
            options.chatter = true;
        else if (flag == "--link")
            arguments.link = path(flag, value());
        else if (flag == "--log")
            options.logFile = path(flag, value());
        else if (flag == "--pace-baud")
            options.paceBaud = number(flag, value(), 1U, kMaxBaud);
        else if (flag == "--adapter-latency")
            options.adapterLatencyMillis = number(flag, value(), 1U, kMaxAdapterLatencyMillis);
        else if (flag == "--short")
            options.shortFrame = number<std::size_t>(flag, value(), 0, kLongestShortFrame);
        else if (flag == "--extra")
            options.extra = number<std::size_t>(flag, value(), 0, kMaxCount);
        else if (flag == "--dribble")
            options.dribbleMicros = number(flag, value(), 1U, kMaxDribbleMicros);
        else if (flag == "--garbage")
            options.garbage = number(flag, value(), 0.0, 1.0);
        else if (flag == "--hangup-after")
            options.hangupAfter = number<std::size_t>(flag, value(), 1, SIZE_MAX);
        else if (flag == "--seed")
            options.seed = number<std::uint64_t>(flag, value(), 0, UINT64_MAX);
        else if (!takeReplayOption(arguments, flag, value))
            throw BadArguments("unknown option '" + std::string(flag) + "'");
    }
    const bool playing = arguments.playing.loop || arguments.playing.speed != 1.0;
    if (playing && arguments.replay.empty())
        throw BadArguments("--speed and --loop need --replay");
    refuseALogOnAnotherFile(arguments);
    return arguments;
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
    Arguments arguments;
    try {
        arguments = parseArguments(argc, argv);
    } catch (const BadArguments& bad) {
        say(bad.what());
        std::fputs(kUsage, stderr);
        return 2;
    }
    if (arguments.help) {
        std::fputs(kUsage, stdout);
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
        if (const auto error = device.error()) {
            say(device.slavePath() + ": " + error.message());
            return 1;
        }
    } catch (const std::exception& e) {
        say(e.what());
        return 1;
    }
    return 0;
}
