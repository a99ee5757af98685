// SPDX-License-Identifier: MIT
// A quit request ends the serial wait in progress at once, and from then on
// no byte goes out. A quit request stands for the rest of the process, so
// each case runs in a child process of its own (a death test that must
// exit 0); a failed check in the child prints why and exits 1.

#include "core/WindowlessRig.h"
#include "platform/QuitSignals.h"
#include "posix/QuitRequest.h"
#include "protocol/DeviceProtocol.h"
#include "serial/SerialPort.h"
#include "support/EventCounter.h"
#include "support/PtyPair.h"
#include "support/ScriptedDevice.h"
#include "support/Sentinel.h"

#include <QCoreApplication>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>

using namespace pexa;
using namespace pexa::test;
using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

namespace {

int failures = 0;

void check(bool holds, const char* what)
{
    if (!holds) {
        std::fprintf(stderr, "check failed: %s\n", what);
        ++failures;
    }
}

// Runs body in a child process and expects every check in it to hold.
void inChild(const std::function<void()>& body)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            body();
            // At once: the child's leak check would blame what the case's
            // event loop still holds.
            std::_Exit(failures == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Opens a port on the pty, then makes the quit request from another thread
// after a while, by what raise does.
struct QuitScene
{
    explicit QuitScene(std::function<void()> raise, bool stopOutput = false)
    {
        termios settings = pty.settings();
        settings.c_iflag |= IXON;
        pty.setSettings(settings);
        check(port.open().succeeded(), "the port opens");
        if (stopOutput)
            pty.stopHostOutput();
        asker = std::thread([raise = std::move(raise)] {
            std::this_thread::sleep_for(300ms);
            raise();
        });
    }
    ~QuitScene() { asker.join(); }

    PtyPair pty;
    SerialPort port{pty.slavePath(), "pty", "test"};
    std::thread asker;
};

void expectNothingMoreGoesOut(QuitScene& scene)
{
    const auto start = SteadyClock::now();
    const WriteResult write = scene.port.write(Bytes{0x41});
    check(write.ending == IoEnding::Failed && write.written == 0, "a later write is refused");
    check(write.error == std::errc::operation_canceled, "it says why");
    const ReadResult read = scene.port.read(1);
    check(read.ending == IoEnding::Failed && !read.bytes, "a later read ends at once");
    check(SteadyClock::now() - start < 500ms, "both at once");
    scene.pty.startHostOutput();
    check(scene.pty.receive(1, 300ms).empty(), "no byte on the wire");
}

TEST(QuitRequest, EndsAReadInProgress)
{
    inChild([] {
        QuitScene scene([] { posix::requestQuit(); });
        const auto start = SteadyClock::now();
        const ReadResult read = scene.port.read(256);
        const auto took = SteadyClock::now() - start;
        check(read.ending == IoEnding::Failed, "the read fails");
        check(read.error == std::errc::operation_canceled, "as cancelled");
        check(took >= 250ms && took < 900ms, "when the request comes, before its time-out");
        expectNothingMoreGoesOut(scene);
    });
}

TEST(QuitRequest, EndsAWriteWaitingOnAStoppedLine)
{
    inChild([] {
        QuitScene scene([] { posix::requestQuit(); }, true);
        const auto start = SteadyClock::now();
        const WriteResult write = scene.port.write(Bytes{0x41});
        const auto took = SteadyClock::now() - start;
        check(write.ending == IoEnding::Failed && write.written == 0, "the write fails");
        check(write.error == std::errc::operation_canceled, "as cancelled");
        check(took >= 250ms && took < 900ms, "when the request comes, before its time-out");
        expectNothingMoreGoesOut(scene);
    });
}

// Ticks that come while the event loop winds down after a quit request
// start no poll, and the poll timer stops: none of them is even counted by
// the meter, whose window the clock has closed meanwhile, and once the first
// has seen the request no timer of the session ticks again.
TEST(QuitRequest, StopsPolling)
{
    inChild([] {
        ScriptedDevice device([](std::uint8_t request) {
            return request == protocol::kFrameRequest ? Bytes(protocol::kFrameSize) : Bytes{0};
        });
        SessionRig rig;
        rig.session.start();
        check(rig.session.open(device.path()).succeeded(), "the device opens");
        rig.session.run(true);
        check(QTest::qWaitFor([&] { return rig.polls.count > 0; }, 10000), "Run starts polling");
        EventCounter ticks(QEvent::Timer);
        ticks.watch(QCoreApplication::instance());
        posix::requestQuit();
        const std::size_t sent = device.received().size();
        const int polls = rig.polls.count;
        rig.clock.advance(10.0);

        // Six more ticks' time.
        check(runPast(300ms), "the sentinel fires");
        check(!rig.pollRate.last, "no tick counted");
        check(rig.polls.count == polls, "no poll started");
        check(device.received().size() == sent, "no byte on the wire");
        std::fprintf(stderr, "most ticks of one timer: %d\n", ticks.most());
        check(ticks.most() <= 1, "no timer ticks on");
    });
}

class QuitSignalTest : public ::testing::TestWithParam<int>
{
};

// The signal goes to the process, so any of its threads may take it; the
// wait on the main thread ends all the same, and the event loop quits.
TEST_P(QuitSignalTest, EndsTheWaitAndTheEventLoop)
{
    const int signal = GetParam();
    inChild([signal] {
        const CoreApplication app;
        const QuitSignals quitSignals(*QCoreApplication::instance());
        QuitScene scene([signal] { ::kill(::getpid(), signal); });
        const auto start = SteadyClock::now();
        const ReadResult read = scene.port.read(256);
        check(read.ending == IoEnding::Failed, "the read fails");
        check(SteadyClock::now() - start < 900ms, "before its time-out");

        QTimer::singleShot(5000, [] {
            check(false, "the event loop quits");
            QCoreApplication::exit(1);
        });
        const int status = QCoreApplication::exec();
        check(status == 0, "with status 0");
        expectNothingMoreGoesOut(scene);
    });
}

INSTANTIATE_TEST_SUITE_P(Signals, QuitSignalTest, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const auto& info) {
                             return std::string(info.param == SIGINT    ? "SIGINT"
                                                : info.param == SIGTERM ? "SIGTERM"
                                                                        : "SIGHUP");
                         });

} // namespace
