// SPDX-License-Identifier: MIT
// When a read ends, and what it says it ended with: the read rules hold
// against devices that dribble, pause and vanish, and against signals that
// interrupt its waits.

#include "serial/SerialPort.h"
#include "support/PtyPair.h"
#include "support/Repeating.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <pthread.h>
#include <thread>

using namespace pexa;
using namespace pexa::test;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

class ReadTimingTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(port.open().succeeded()); }

    // Reads up to maxBytes; gives the result and how long the read took.
    std::pair<ReadResult, Clock::duration> timedRead(std::size_t maxBytes)
    {
        const auto start = Clock::now();
        ReadResult result = port.read(maxBytes);
        return {std::move(result), Clock::now() - start};
    }

    PtyPair pty;
    SerialPort port{pty.slavePath(), "pty", "test"};
};

TEST_F(ReadTimingTest, EndsOneTimeoutAfterItBeganWhileBytesKeepDribblingIn)
{
    std::uint8_t next = 0;
    const Repeating device(100ms, [&] { pty.send({next++}); });
    const auto [result, took] = timedRead(256);

    EXPECT_EQ(result.ending, IoEnding::TimedOut);
    ASSERT_TRUE(result.bytes);
    EXPECT_GE(result.bytes->size(), 5U);
    EXPECT_LT(result.bytes->size(), 256U);
    EXPECT_EQ(result.bytes->front(), 0);
    // The first byte after T has passed ends it; bytes come every 100 ms.
    EXPECT_GE(took, 950ms);
    EXPECT_LT(took, 1500ms);
}

TEST_F(ReadTimingTest, EachWaitLastsAFullTimeoutHoweverLateInTheRead)
{
    std::thread device([&] {
        std::this_thread::sleep_for(800ms);
        pty.send({0x42});
    });
    const auto [result, took] = timedRead(256);
    device.join();

    EXPECT_EQ(result.ending, IoEnding::TimedOut);
    EXPECT_EQ(result.bytes, Bytes{0x42});
    // The wait after the byte is a full T, not what was left of the read's.
    EXPECT_GE(took, 1750ms);
    EXPECT_LT(took, 2500ms);
}

void ignoreSignal(int /*signal*/) {}

// Signals to the reading thread, twenty at most (a read that started its wait
// afresh on each would still end, late); the handler does not ask for
// restarts, so every one interrupts a wait.
class SignalStorm
{
public:
    explicit SignalStorm(std::chrono::milliseconds period)
    {
        struct sigaction action
        {
        };
        action.sa_handler = ignoreSignal;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGUSR1, &action, &m_saved);
        const pthread_t reader = ::pthread_self();
        m_signals.emplace(period, [this, reader] {
            if (sent.load() < 20) {
                ::pthread_kill(reader, SIGUSR1);
                ++sent;
            }
        });
    }
    ~SignalStorm()
    {
        m_signals.reset();
        ::sigaction(SIGUSR1, &m_saved, nullptr);
    }

    std::atomic<int> sent{0};

private:
    struct sigaction m_saved
    {
    };
    std::optional<Repeating> m_signals;
};

TEST_F(ReadTimingTest, InterruptedWaitIsNeitherShortenedNorLengthened)
{
    std::pair<ReadResult, Clock::duration> silent;
    std::pair<ReadResult, Clock::duration> afterAByte;
    {
        const SignalStorm storm(150ms);
        silent = timedRead(1);
        std::thread device([&] {
            std::this_thread::sleep_for(300ms);
            pty.send({0x07});
        });
        afterAByte = timedRead(256);
        device.join();
        EXPECT_GE(storm.sent.load(), 5) << "the waits were interrupted";
    }
    EXPECT_EQ(silent.first.ending, IoEnding::TimedOut);
    EXPECT_EQ(silent.first.bytes, std::nullopt);
    EXPECT_GE(silent.second, 950ms);
    EXPECT_LT(silent.second, 1400ms);

    // A byte at 300 ms, then one full wait of T.
    EXPECT_EQ(afterAByte.first.ending, IoEnding::TimedOut);
    EXPECT_EQ(afterAByte.first.bytes, Bytes{0x07});
    EXPECT_GE(afterAByte.second, 1250ms);
    EXPECT_LT(afterAByte.second, 1800ms);
}

struct EndingCase
{
    const char* name;
    Bytes sent;
    bool hangUp;
    std::optional<Bytes> bytes;
    IoEnding ending;
    // The line edits lines (ICANON), as a terminal left cooked does.
    bool cooked = false;
};

void PrintTo(const EndingCase& c, std::ostream* out)
{
    *out << c.name;
}

class ReadEndingTest : public ReadTimingTest, public ::testing::WithParamInterface<EndingCase>
{
};

TEST_P(ReadEndingTest, SaysHowItEnded)
{
    const auto& c = GetParam();
    if (c.cooked) {
        termios cooked = pty.settings();
        cooked.c_lflag |= ICANON;
        cooked.c_cc[VEOF] = 0x04;
        pty.setSettings(cooked);
    }
    pty.send(c.sent);
    if (c.hangUp)
        pty.hangUp();
    const ReadResult result = port.read(4);
    EXPECT_EQ(result.ending, c.ending);
    EXPECT_EQ(result.bytes, c.bytes);
    EXPECT_EQ(port.hasHungUp(), c.ending == IoEnding::HungUp);
}

INSTANTIATE_TEST_SUITE_P(
    Endings, ReadEndingTest,
    ::testing::Values(
        EndingCase{"Complete", {1, 2, 3, 4, 5}, false, Bytes{1, 2, 3, 4}, IoEnding::Complete},
        EndingCase{"ShortReply", {1, 2}, false, Bytes{1, 2}, IoEnding::TimedOut},
        EndingCase{"NoReply", {}, false, std::nullopt, IoEnding::TimedOut},
        EndingCase{"HangUp", {}, true, std::nullopt, IoEnding::HungUp},
        // A reply byte that is the line's end-of-file character: end of
        // input, but the device is still there.
        EndingCase{
            "EndOfFileCharacterOnACookedLine", {0x04}, false, std::nullopt, IoEnding::Failed, true},
        EndingCase{"HangUpOnACookedLine", {}, true, std::nullopt, IoEnding::HungUp, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReadTimingTest, ReadOnAClosedPortFails)
{
    EXPECT_TRUE(port.close().succeeded());
    const ReadResult result = port.read(1);
    EXPECT_EQ(result.ending, IoEnding::Failed);
    EXPECT_EQ(result.error, std::errc::bad_file_descriptor);
    EXPECT_EQ(result.bytes, std::nullopt);
}

} // namespace
