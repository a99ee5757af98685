// SPDX-License-Identifier: MIT
// Frame and register exchanges with a device played on the pty's master.

#include "serial/DeviceExchange.h"
#include "serial/SerialPort.h"
#include "support/PtyPair.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace pexa;
using namespace pexa::test;
using namespace std::chrono_literals;
using Milliseconds = std::chrono::milliseconds;

namespace {

// Checks frame and register exchanges from both ends of a pty: the test thread calls requestFrame
// or readRegister on a port opened on the slave, while a PlayedDevice thread on the master takes
// one request byte and sends a scripted reply. The tests compare the bytes returned, the bytes
// that reached the device and the time taken. Both threads share the pty, so a test that plays a
// device calls request(), which joins its thread, before it reads the master itself.
Bytes counting(std::size_t size, std::uint8_t first = 0)
{
    Bytes bytes(size);
    // The values wrap at 256, so in counting(300) index 256 holds 0 again and index 299 holds 43.
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(first + i);
    return bytes;
}

// One piece of a reply: the device pauses, then sends the bytes.
struct Piece
{
    Milliseconds pause;
    Bytes bytes;
};

// The device: takes one request byte, then sends its reply piece by piece
// and, when told, hangs up.
class PlayedDevice
{
public:
    PlayedDevice(PtyPair& pty, std::vector<Piece> reply, bool hangUpAfter = false)
        : m_thread([&pty, reply = std::move(reply), hangUpAfter, this] {
              m_request = pty.receive(1, 3s);
              for (const auto& piece : reply) {
                  std::this_thread::sleep_for(piece.pause);
                  pty.send(piece.bytes);
              }
              if (hangUpAfter)
                  pty.hangUp();
          })
    {
    }
    // A std::thread destroyed while joinable ends the process, so the destructor joins even when a
    // test did not ask for the request.
    ~PlayedDevice() { finish(); }

    // The request byte the device took (waits for the device to finish).
    Bytes request()
    {
        finish();
        return m_request;
    }

private:
    void finish()
    {
        if (m_thread.joinable())
            m_thread.join();
    }

    // Declared before m_thread: members are built in this order, and the thread may write here as
    // soon as it starts.
    Bytes m_request;
    std::thread m_thread;
};

class ExchangeTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(port.open().succeeded()); }

    PtyPair pty;
    SerialPort port{pty.slavePath(), "pty", "test"};
};

struct FrameCase
{
    const char* name;
    std::vector<Piece> reply;
    bool hangUpAfter;
    bool givesReply; // the bytes sent, in order; otherwise nothing
    // The exchange has to take at least atLeast and less than below: 950 ms and up shows that a
    // time-out ran out, under 950 ms that none did.
    Milliseconds atLeast;
    Milliseconds below;
    bool hungUp;
};

void PrintTo(const FrameCase& c, std::ostream* out)
{
    *out << c.name;
}

class FrameExchangeTest : public ExchangeTest, public ::testing::WithParamInterface<FrameCase>
{
};

TEST_P(FrameExchangeTest, GivesWhatCameWithinTheTimeout)
{
    const auto& c = GetParam();
    Bytes sent;
    for (const auto& piece : c.reply)
        sent.insert(sent.end(), piece.bytes.begin(), piece.bytes.end());

    PlayedDevice device(pty, c.reply, c.hangUpAfter);
    const auto start = std::chrono::steady_clock::now();
    const auto frame = requestFrame(port).bytes;
    // Read before request(), whose join could add the device's own running time to the figure.
    const auto took = std::chrono::steady_clock::now() - start;

    EXPECT_EQ(device.request(), Bytes{protocol::kFrameRequest});
    // Silence after some bytes still gives a frame: 200 of 256 bytes come back once the time-out
    // has passed. A hang-up after 100 bytes gives nothing, as does a device that stays silent.
    if (c.givesReply)
        EXPECT_EQ(frame, sent);
    else
        EXPECT_EQ(frame, std::nullopt);
    EXPECT_GE(took, c.atLeast);
    EXPECT_LT(took, c.below);
    EXPECT_EQ(port.hasHungUp(), c.hungUp);
}

// A wait for input lasts the 1 s read time-out; the margins allow for a
// loaded machine.
INSTANTIATE_TEST_SUITE_P(
    Exchanges, FrameExchangeTest,
    ::testing::Values(
        FrameCase{"FrameInPieces",
                  {{0ms, counting(64, 0)},
                   {150ms, counting(64, 64)},
                   {150ms, counting(64, 128)},
                   {150ms, counting(64, 192)}},
                  false,
                  true,
                  0ms,
                  950ms,
                  false},
        FrameCase{
            "ShortFrameThenSilence", {{0ms, counting(200)}}, false, true, 950ms, 2000ms, false},
        FrameCase{"NoAnswer", {}, false, false, 950ms, 2000ms, false},
        FrameCase{
            "HangUpMidFrame", {{0ms, counting(100)}, {200ms, {}}}, true, false, 0ms, 950ms, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ExchangeTest, SurplusBytesGoToTheFollowingReads)
{
    const Bytes sent = counting(300);
    PlayedDevice device(pty, {{0ms, sent}});
    EXPECT_EQ(requestFrame(port).bytes, Bytes(sent.begin(), sent.begin() + 256));
    EXPECT_EQ(device.request(), Bytes{protocol::kFrameRequest});

    // No resynchronisation: each later read takes the oldest bytes left.
    EXPECT_EQ(readRegister(port, protocol::kBits).value, sent[256]);
    EXPECT_EQ(readRegister(port, protocol::kX3).value, sent[257]);
    EXPECT_EQ(requestFrame(port).bytes, Bytes(sent.begin() + 258, sent.end()));
    EXPECT_EQ(pty.receive(4, 200ms),
              (Bytes{protocol::kBits, protocol::kX3, protocol::kFrameRequest}));
    EXPECT_FALSE(port.hasHungUp());
}

class RegisterExchangeTest : public ExchangeTest, public ::testing::WithParamInterface<std::uint8_t>
{
};

TEST_P(RegisterExchangeTest, SendsTheRegisterNumberAndGivesOneByte)
{
    const std::uint8_t reg = GetParam();
    // XOR with a constant gives each register its own reply, such as 0xA1 for 0x01, and never the
    // register number itself, so an echo would not pass.
    const auto value = static_cast<std::uint8_t>(0xA0 ^ reg);
    PlayedDevice device(pty, {{0ms, {value, 0x55}}});
    EXPECT_EQ(readRegister(port, reg).value, value);
    EXPECT_EQ(device.request(), Bytes{reg});
    EXPECT_EQ(pty.receive(1, 200ms), Bytes{}) << "only the register number goes on the wire";
}

INSTANTIATE_TEST_SUITE_P(Registers, RegisterExchangeTest,
                         ::testing::Values(protocol::kIdent0, protocol::kIdent1, protocol::kBits,
                                           protocol::kX3, protocol::kY4, protocol::kX5,
                                           protocol::kY6, protocol::kZLow, protocol::kZHigh));

TEST_F(ExchangeTest, RegisterWithoutAnswerGivesNothing)
{
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(readRegister(port, protocol::kZLow).value, std::nullopt);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, 950ms);
    EXPECT_LT(took, 2000ms);
    EXPECT_FALSE(port.hasHungUp());
}

TEST_F(ExchangeTest, ReadsAfterAHangUpGiveNothingAtOnce)
{
    pty.hangUp();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(requestFrame(port).bytes, std::nullopt);
    EXPECT_EQ(readRegister(port, protocol::kBits).value, std::nullopt);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 950ms);
    EXPECT_TRUE(port.hasHungUp());
}

} // namespace
