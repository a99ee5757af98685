// SPDX-License-Identifier: MIT
// A line that takes nothing: how long one write waits with the line's output
// stopped by the device's XOFF (IXON on, as a line in the kernel's default
// mode has it), over COUNT writes on a pty; then how long a read in progress
// goes on after a quit request, the way a quit signal makes it.

#include "posix/QuitRequest.h"
#include "serial/SerialPort.h"
#include "support/Figures.h"
#include "support/PtyPair.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <termios.h>
#include <thread>
#include <vector>

using namespace pexa;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kDefaultCount = 20;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv)
{
    try {
        const int count = argc > 1 ? std::atoi(argv[1]) : kDefaultCount;
        if (count <= 0)
            throw std::runtime_error("usage: stalled_line [COUNT]");
        const test::PtyPair pty;
        termios settings = pty.settings();
        settings.c_iflag |= IXON;
        pty.setSettings(settings);
        SerialPort port(pty.slavePath(), pty.slavePath(), "pty");
        if (const auto opened = port.open(); !opened.succeeded())
            throw std::runtime_error("cannot open " + pty.slavePath() + ": " +
                                     opened.error().message());

        std::vector<double> waits;
        for (int i = 0; i < count; ++i) {
            pty.stopHostOutput();
            const auto start = Clock::now();
            const WriteResult result = port.write(std::vector<std::uint8_t>{0x41});
            waits.push_back(millisecondsSince(start));
            if (result.ending != IoEnding::TimedOut)
                throw std::runtime_error("a write went out on a stopped line");
            pty.startHostOutput();
        }
        std::printf("stalled_line: %d one-byte writes with output stopped: longest wait %.1f ms,"
                    " median %.1f ms (read time-out %.0f ms)\n",
                    count, bench::percentile(waits, 1.0), bench::percentile(waits, 0.5),
                    std::chrono::duration<double, std::milli>(port.readTimeout()).count());

        // Last: a quit request stands for the rest of the process.
        Clock::time_point requested;
        std::thread quitter([&] {
            std::this_thread::sleep_for(300ms);
            requested = Clock::now();
            posix::requestQuit();
        });
        const ReadResult read = port.read(256);
        const auto returned = Clock::now();
        quitter.join();
        if (read.ending != IoEnding::Failed)
            throw std::runtime_error("the read outlasted the quit request");
        std::printf("stalled_line: a read in progress returned %.3f ms after the quit request\n",
                    std::chrono::duration<double, std::milli>(returned - requested).count());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "stalled_line: %s\n", e.what());
        return 1;
    }
    return 0;
}
