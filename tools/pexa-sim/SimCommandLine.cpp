// SPDX-License-Identifier: MIT
#include "pexa-sim/SimCommandLine.h"

#include "posix/FileIdentity.h"
#include "protocol/DeviceProtocol.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <type_traits>

namespace pexa::sim {

const char* const kUsage = R"(usage: pexa-sim [options]
Simulates the device on a pseudo-terminal and prints the terminal's path as the
first line of output. Runs until interrupted or until it hangs up.

  --link PATH        make PATH a symbolic link to the terminal while running
                     (an existing symbolic link is replaced, nothing else);
                     PATH.lock marks it taken while running, and a second
                     simulator asking for the same PATH is refused
  --log FILE         write the wire log to FILE
  --replay FILE      answer as the device recorded in the wire log FILE did,
                     with its timing and hang-up, then hang up at its end;
                     FILE is read as it is played, and a bad line met on
                     the way hangs up and exits 2; --pace-baud and the
                     options after it do nothing then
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

namespace {

namespace fs = std::filesystem;
using posix::FileIdentity;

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

} // namespace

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

} // namespace pexa::sim
