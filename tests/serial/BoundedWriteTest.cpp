// SPDX-License-Identifier: MIT
// Writes on a line that does not take the bytes: output stopped by the
// device's XOFF (the line keeps IXON as found), or a device that never reads.
// A write waits for at most the read time-out, then gives up.

#include "protocol/DeviceProtocol.h"
#include "serial/DeviceExchange.h"
#include "serial/SerialPort.h"
#include "support/PtyPair.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace pexa;
using namespace pexa::test;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

class BoundedWriteTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        termios flowControlled = pty.settings();
        flowControlled.c_iflag |= IXON;
        pty.setSettings(flowControlled);
        ASSERT_TRUE(port.open().succeeded());
    }

    PtyPair pty;
    SerialPort port{pty.slavePath(), "pty", "test"};
};

TEST_F(BoundedWriteTest, StoppedLineFailsTheWriteAfterTheTimeoutAndTakesItOnceStarted)
{
    pty.stopHostOutput();
    const auto start = Clock::now();
    const WriteResult stopped = port.write(Bytes{protocol::kFrameRequest});
    const auto waited = Clock::now() - start;
    EXPECT_EQ(stopped.ending, IoEnding::TimedOut);
    EXPECT_EQ(stopped.written, 0U);
    EXPECT_EQ(stopped.error, std::errc::timed_out);
    EXPECT_GE(waited, 950ms);
    EXPECT_LT(waited, 2000ms);

    pty.startHostOutput();
    EXPECT_TRUE(pty.drain().empty()) << "the failed write is not continued";
    const WriteResult started = port.write(Bytes{protocol::kBits});
    EXPECT_EQ(started.ending, IoEnding::Complete);
    EXPECT_EQ(started.written, 1U);
    EXPECT_EQ(pty.receive(2, 300ms), Bytes{protocol::kBits});
}

TEST_F(BoundedWriteTest, ExchangeOnAStoppedLineTimesOutAndTheNextOneGoesOut)
{
    pty.stopHostOutput();
    pty.send({0x5A}); // sent unasked while the host's output is stopped
    EXPECT_EQ(readRegister(port, protocol::kX5).value, 0x5A) << "the read runs all the same";
    const auto start = Clock::now();
    EXPECT_EQ(readRegister(port, protocol::kY6).value, std::nullopt);
    EXPECT_GE(Clock::now() - start, 1900ms) << "a failed write, then a read that times out";

    pty.startHostOutput();
    EXPECT_TRUE(pty.drain().empty());
    pty.send({0x21});
    EXPECT_EQ(readRegister(port, protocol::kZLow).value, 0x21);
    EXPECT_EQ(pty.receive(2, 300ms), Bytes{protocol::kZLow});
}

TEST_F(BoundedWriteTest, DeviceThatDoesNotReadTakesWhatFitsAndTheRestIsDropped)
{
    // More than the pty's buffers hold while nothing reads the far side.
    Bytes text(std::size_t{256} * 1024);
    for (std::size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<std::uint8_t>('a' + i % 26);
    const auto start = Clock::now();
    const WriteResult result = port.write(text);
    const auto took = Clock::now() - start;

    EXPECT_EQ(result.ending, IoEnding::TimedOut);
    EXPECT_GT(result.written, 0U);
    EXPECT_LT(result.written, text.size());
    EXPECT_GE(took, 950ms);
    EXPECT_LT(took, 2000ms);
    // Exactly the bytes the write reports went out, from the first on.
    EXPECT_EQ(pty.receive(text.size(), 1s),
              Bytes(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(result.written)));
}

TEST_F(BoundedWriteTest, FailedWriteOnAClosedPort)
{
    EXPECT_TRUE(port.close().succeeded());
    const WriteResult result = port.write(std::string("ati\r"));
    EXPECT_EQ(result.ending, IoEnding::Failed);
    EXPECT_EQ(result.written, 0U);
    EXPECT_TRUE(pty.drain().empty());
}

} // namespace
