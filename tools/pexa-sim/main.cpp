// SPDX-License-Identifier: MIT
#include "pexa-sim/SimulatedDevice.h"

#include <charconv>
#include <csignal>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace {

namespace fs = std::filesystem;
using pexa::sim::SimOptions;
using pexa::sim::SimulatedDevice;

constexpr char kUsage[] = R"(usage: pexa-sim [options]
Simulates the device on a pseudo-terminal and prints the terminal's path as the
first line of output. Runs until interrupted or until it hangs up.

  --link PATH        make PATH a symbolic link to the terminal while running
                     (an existing symbolic link is replaced, nothing else)
  --log FILE         write the wire log to FILE
  --pace-baud B      keep to the pace of a line at B baud, 10 bits a byte
  --silent           never answer
  --short N          send frames of N bytes (0 to 255)
  --extra N          send N more bytes after each frame
  --dribble US       leave US microseconds between reply bytes
  --garbage P        replace each reply byte by a random one with probability P
  --hangup-after N   hang up after N frame or register requests; a frame
                     request then gets only the first half of its frame
  --chatter          answer each carriage return with "OK\r\n"
  --seed S           seed for the random bytes (default 1)
  --help             show this and exit
)";

struct Arguments
{
    SimOptions options;
    fs::path link;
    bool help = false;
};

template <typename T> std::optional<T> number(std::string_view text, T min, T max)
{
    T value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Written so that a NaN fails it too.
    if (error != std::errc() || end != text.data() + text.size() || !(value >= min && value <= max))
        return std::nullopt;
    return value;
}

template <typename Target, typename T> bool assign(Target& target, const std::optional<T>& value)
{
    if (value)
        target = *value;
    return value.has_value();
}

std::optional<Arguments> parseArguments(int argc, char** argv)
{
    constexpr auto kMaxCount = std::size_t{1} << 20;
    Arguments arguments;
    SimOptions& options = arguments.options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view flag = argv[i];
        if (flag == "--help")
            arguments.help = true;
        else if (flag == "--silent")
            options.silent = true;
        else if (flag == "--chatter")
            options.chatter = true;
        else if (i + 1 == argc)
            return std::nullopt;
        else {
            const std::string_view value = argv[++i];
            bool valid = !value.empty();
            if (flag == "--link")
                arguments.link = value;
            else if (flag == "--log")
                options.logFile = value;
            else if (flag == "--pace-baud")
                valid = assign(options.paceBaud, number(value, 1U, 10'000'000U));
            else if (flag == "--short")
                valid = assign(options.shortFrame, number<std::size_t>(value, 0, 255));
            else if (flag == "--extra")
                valid = assign(options.extra, number<std::size_t>(value, 0, kMaxCount));
            else if (flag == "--dribble")
                valid = assign(options.dribbleMicros, number(value, 1U, 60'000'000U));
            else if (flag == "--garbage")
                valid = assign(options.garbage, number(value, 0.0, 1.0));
            else if (flag == "--hangup-after")
                valid = assign(options.hangupAfter, number<std::size_t>(value, 1, SIZE_MAX));
            else if (flag == "--seed")
                valid = assign(options.seed, number<std::uint64_t>(value, 0, UINT64_MAX));
            else
                return std::nullopt;
            if (!valid)
                return std::nullopt;
        }
    }
    return arguments;
}

// A symbolic link to the slave for as long as the simulator runs.
class SlaveLink
{
public:
    SlaveLink(fs::path link, const std::string& target) : m_link(std::move(link)), m_target(target)
    {
        if (m_link.empty())
            return;
        const auto status = fs::symlink_status(m_link);
        if (fs::exists(status)) {
            if (!fs::is_symlink(status))
                throw std::runtime_error("refusing to replace " + m_link.string() +
                                         ": not a symbolic link");
            fs::remove(m_link);
        }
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
    const auto arguments = parseArguments(argc, argv);
    if (!arguments) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    if (arguments->help) {
        std::fputs(kUsage, stdout);
        return 0;
    }

    // Blocked before the device's thread starts, so that it inherits the mask
    // and the signals reach waitForEnd() only.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&stopSignals, signal);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    try {
        SimOptions options = arguments->options;
        options.recordInMemory = false;
        SimulatedDevice device(options);
        const SlaveLink link(arguments->link, device.slavePath());
        std::printf("%s\n", device.slavePath().c_str());
        std::fflush(stdout);
        waitForEnd(device, stopSignals);
        if (const auto error = device.error()) {
            std::fprintf(stderr, "pexa-sim: %s: %s\n", device.slavePath().c_str(),
                         error.message().c_str());
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "pexa-sim: %s\n", e.what());
        return 1;
    }
    return 0;
}
