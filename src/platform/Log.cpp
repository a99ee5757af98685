// SPDX-License-Identifier: MIT
#include "platform/Log.h"

#include <array>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <sys/syscall.h>
#include <syslog.h>
#include <unistd.h>

namespace pexa {

namespace {
// Room for "YYYY-MM-DD HH:MM:SS.mmm" with a margin.
constexpr std::size_t kTimestampCapacity = 40;
// A longer line is cut short.
constexpr std::size_t kLineCapacity = 1024;

// Built on first use, so even a line logged during static initialization finds a valid, empty
// observer.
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
    // The remainder within the second: 1700000000123 ms since the epoch gives 123.
    const auto millis = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    ::localtime_r(&seconds, &local);
    std::array<char, kTimestampCapacity> text{};
    const std::size_t length = std::strftime(text.data(), text.size(), "%Y-%m-%d %H:%M:%S", &local);
    // Starts on the terminator strftime() left: 19 characters of date and time, then ".123", make
    // 23.
    std::snprintf(text.data() + length, text.size() - length, ".%03lld",
                  static_cast<long long>(millis));
    return text.data();
}
} // namespace

void logLine(const char* format, ...)
{
    std::array<char, kLineCapacity> text{};
    va_list args;
    va_start(args, format);
    // Keeps at most 1023 characters and always ends the text with a null.
    std::vsnprintf(text.data(), text.size(), format, args);
    va_end(args);

    std::fprintf(stderr, "%s pexa[%d:%ld] %s\n", timestamp().c_str(), static_cast<int>(::getpid()),
                 static_cast<long>(::syscall(SYS_gettid)), text.data());
    static std::once_flag syslogOpened;
    // Runs once even when several threads log their first line together.
    std::call_once(syslogOpened, [] { ::openlog("pexa", LOG_PID, LOG_USER); });
    ::syslog(LOG_DEBUG, "%s", text.data());
    // Comes last, on the logging thread, and gets the bare text without time or process numbers.
    if (observer())
        observer()(text.data());
}

void setLogObserver(LogObserver newObserver)
{
    observer() = std::move(newObserver);
}

} // namespace pexa
