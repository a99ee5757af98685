// SPDX-License-Identifier: MIT
#include "platform/Log.h"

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
    char text[40];
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    std::snprintf(text + length, sizeof text - length, ".%03lld", static_cast<long long>(millis));
    return text;
}
} // namespace

void logLine(const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);

    std::fprintf(stderr, "%s pexa[%d:%ld] %s\n", timestamp().c_str(), static_cast<int>(::getpid()),
                 static_cast<long>(::syscall(SYS_gettid)), text);
    static std::once_flag syslogOpened;
    std::call_once(syslogOpened, [] { ::openlog("pexa", LOG_PID, LOG_USER); });
    ::syslog(LOG_DEBUG, "%s", text);
    if (observer())
        observer()(text);
}

void setLogObserver(LogObserver newObserver)
{
    observer() = std::move(newObserver);
}

} // namespace pexa
