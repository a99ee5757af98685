// SPDX-License-Identifier: MIT
// The limit pexa's polling is measured against: the same eight exchanges a
// poll makes (the frame request, then registers 2 to 6, 14 and 15), through
// the same SerialPort and so the same read rules, on an absolute 50 ms
// schedule and with no window. Polls until SIGTERM or SIGINT.
//
//   poll_limit DEVICE_PATH

#include "protocol/PollTable.h"
#include "serial/DeviceExchange.h"
#include "serial/SerialPort.h"

#include <csignal>
#include <cstdio>
#include <ctime>

namespace {

volatile std::sig_atomic_t stopping = 0;

void stop(int)
{
    stopping = 1;
}

constexpr long kIntervalNanos = 50'000'000;

void advance(timespec& due)
{
    due.tv_nsec += kIntervalNanos;
    if (due.tv_nsec >= 1'000'000'000) {
        due.tv_nsec -= 1'000'000'000;
        ++due.tv_sec;
    }
}

void poll(pexa::SerialPort& port)
{
    namespace protocol = pexa::protocol;
    (void)pexa::requestFrame(port);
    for (const auto reg : protocol::kPollRegisters)
        (void)pexa::readRegister(port, reg);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: poll_limit DEVICE_PATH\n");
        return 2;
    }
    pexa::SerialPort port(argv[1], argv[1], "limit");
    if (const auto opened = port.open(); !opened.succeeded()) {
        std::fprintf(stderr, "poll_limit: cannot open %s: %s\n", argv[1],
                     opened.error().message().c_str());
        return 1;
    }
    if (!port.setSpeed(57600).succeeded() || !port.commitSettings().succeeded()) {
        std::fprintf(stderr, "poll_limit: cannot set 57600 baud on %s\n", argv[1]);
        return 1;
    }
    struct sigaction action
    {
    };
    action.sa_handler = stop;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);

    // Each poll is due 50 ms after the one before was due, however late that
    // one ran: the schedule never drifts.
    timespec due{};
    ::clock_gettime(CLOCK_MONOTONIC, &due);
    for (;;) {
        advance(due);
        while (!stopping && ::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr) != 0) {
        }
        if (stopping)
            return 0;
        poll(port);
    }
}
