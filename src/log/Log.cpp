// SPDX-License-Identifier: MIT
#include "log/Log.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string_view>
#include <sys/syscall.h>
#include <syslog.h>
#include <unistd.h>

namespace pexa {

namespace {
// Room for "YYYY-MM-DD HH:MM:SS.mmm" with a margin.
constexpr std::size_t kTimestampCapacity = 40;
// A longer line is cut short.
constexpr std::size_t kLineCapacity = 1024;

LogObserver& observer()
{
    static LogObserver instance;
    return instance;
}

std::string timestamp()
{
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    const auto millis = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    ::localtime_r(&seconds, &local);
    std::array<char, kTimestampCapacity> text{};
    const std::size_t length = std::strftime(text.data(), text.size(), "%Y-%m-%d %H:%M:%S", &local);
    std::snprintf(text.data() + length, text.size() - length, ".%03lld",
                  static_cast<long long>(millis));
    return text.data();
}

// glibc's syslog() tries to connect afresh for every line while the log
// daemon's socket is missing (a container, a minimal system): a socket(), a
// failed connect() and a close() a line. Look for the socket once a second
// instead; a line sent meanwhile would have been dropped all the same. Once
// the socket is there, syslog() keeps its connection and makes it again if
// the daemon restarts.
bool systemLogThere()
{
    using std::chrono::steady_clock;
    constexpr std::chrono::seconds kLookEvery{1};
    static std::atomic<bool> there = false;
    static std::atomic<steady_clock::time_point> nextLook{};
    if (there)
        return true;
    const auto now = steady_clock::now();
    if (now < nextLook.load())
        return false;
    nextLook = now + kLookEvery;
    there = ::access(_PATH_LOG, F_OK) == 0;
    return there;
}

void writeLine(std::string_view prefix, const char* format, va_list args)
{
    std::array<char, kLineCapacity> text{};
    const std::size_t prefixLength = prefix.copy(text.data(), text.size() - 1);
    std::vsnprintf(text.data() + prefixLength, text.size() - prefixLength, format, args);

    std::fprintf(stderr, "%s pexa[%d:%ld] %s\n", timestamp().c_str(), static_cast<int>(::getpid()),
                 static_cast<long>(::syscall(SYS_gettid)), text.data());
    if (systemLogThere()) {
        static std::once_flag syslogOpened;
        std::call_once(syslogOpened, [] { ::openlog("pexa", LOG_PID, LOG_USER); });
        ::syslog(LOG_DEBUG, "%s", text.data());
    }
    if (observer())
        observer()(text.data());
}

bool topicAskedFor(std::string_view topic)
{
    const char* asked = std::getenv("PEXA_DEBUG");
    if (!asked)
        return false;
    for (std::string_view rest = asked;;) {
        const std::size_t comma = rest.find(',');
        if (rest.substr(0, comma) == topic)
            return true;
        if (comma == std::string_view::npos)
            return false;
        rest.remove_prefix(comma + 1);
    }
}
} // namespace

void logLine(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    writeLine("", format, args);
    va_end(args);
}

void logTopicLine(std::string_view topic, const char* format, ...)
{
    if (!topicAskedFor(topic))
        return;
    const std::string prefix = "pexa." + std::string(topic) + ": ";
    va_list args;
    va_start(args, format);
    writeLine(prefix, format, args);
    va_end(args);
}

void setLogObserver(LogObserver newObserver)
{
    observer() = std::move(newObserver);
}

} // namespace pexa
