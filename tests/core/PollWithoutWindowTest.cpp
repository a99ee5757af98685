// SPDX-License-Identifier: MIT
// The poll with no window, as the capture tool and a recorder drive it: the
// link and the poller on a QCoreApplication, their output in plain sinks.

#include "WindowlessRig.h"
#include "core/DeviceLink.h"
#include "core/LinkStatus.h"
#include "core/Messages.h"
#include "core/PollRecord.h"
#include "core/Poller.h"
#include "core/sinks/Sinks.h"
#include "pexa-sim/SimulatedDevice.h"
#include "protocol/PollTable.h"
#include "support/ScriptedDevice.h"
#include "support/Sentinel.h"
#include "support/WireRecord.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace pexa;
using namespace pexa::test;
using namespace std::chrono_literals;

namespace {

class Frames final : public FrameSink
{
public:
    void showFrame(std::span<const std::uint8_t> frame) override
    {
        shown.emplace_back(frame.begin(), frame.end());
    }
    std::vector<Bytes> shown;
};

class Records final : public PollListener
{
public:
    void pollDone(const PollRecord& record) override { polls.push_back(record); }
    std::vector<PollRecord> polls;
};

PollOutputs outputsInto(Frames& frames, LastValues& values, LastDecimal& rate)
{
    return {.frame = frames, .values = values.sinks(), .pollRate = rate};
}

// The link and the poller on a simulated device, every output in a plain
// sink of its own.
class PollWithoutWindow : public ::testing::Test
{
protected:
    PollWithoutWindow() { link.choose(device.slavePath()); }
    PollOutputs outputs() { return outputsInto(frames, values, rate); }

    CoreApplication app;
    sim::SimulatedDevice device;
    Console console;
    Frames frames;
    LastValues values;
    LastDecimal rate;
    Records records;
    FakeClock clock;
    LinkStatus status;
    Messages messages{console};
    DeviceLink link{200ms, messages, status};
    Poller poller{clock, link, status, outputs(), {&records}};
};

TEST_F(PollWithoutWindow, PollsWalkTheTableIntoTheSinksAndTheListener)
{
    poller.startMeter();

    constexpr int kPolls = 3;
    for (int i = 0; i < kPolls; ++i)
        poller.poll();

    ASSERT_TRUE(device.log().waitFor(
        [](const auto& events) {
            return replyCount(events, protocol::kLastPollRegister) >= kPolls;
        },
        5s));
    Bytes expected;
    for (int i = 0; i < kPolls; ++i)
        expected.insert(expected.end(), protocol::kPollRequests.begin(),
                        protocol::kPollRequests.end());
    EXPECT_EQ(requestsTaken(device.log()), expected);
    // A poll asks for the frame, then for each row of the table in turn.
    Bytes rows{protocol::kFrameRequest};
    for (const protocol::PollRow& row : protocol::kPollTable)
        rows.push_back(row.reg);
    EXPECT_EQ(Bytes(expected.begin(), expected.begin() + protocol::kPollReplyCount), rows);
    EXPECT_EQ(console.text, QStringLiteral("attempting to open port\rport opened\r"));
    EXPECT_EQ(status.state(), LinkStatus::State::Held);
    EXPECT_EQ(status.health().polls(), kPolls);

    ASSERT_EQ(records.polls.size(), std::size_t{kPolls});
    ASSERT_EQ(frames.shown.size(), std::size_t{kPolls});
    for (int i = 0; i < kPolls; ++i) {
        const PollRecord& record = records.polls[i];
        EXPECT_EQ(record.frame.size(), protocol::kFrameSize) << "poll " << i;
        EXPECT_EQ(frames.shown[i], record.frame) << "poll " << i;
        for (std::size_t row = 0; row < protocol::kPollTable.size(); ++row) {
            EXPECT_EQ(record.registers[row].reg, protocol::kPollTable[row].reg);
            EXPECT_TRUE(record.registers[row].value) << "poll " << i << ", row " << row;
        }
        EXPECT_FALSE(record.outOfStep);
    }

    // The last poll's bytes, decoded as the table says, are what each sink shows.
    const auto byteOf = [&](std::uint8_t reg) -> std::uint8_t {
        for (const auto& reading : records.polls.back().registers) {
            if (reading.reg == reg)
                return reading.value.value_or(0);
        }
        ADD_FAILURE() << "no register " << int{reg};
        return 0;
    };
    using protocol::DeviceValue;
    const std::uint8_t buttons = byteOf(protocol::kBits);
    EXPECT_EQ(values.of(DeviceValue::Bit7), (buttons & 0x80) != 0 ? 1 : 0);
    EXPECT_EQ(values.of(DeviceValue::Bit2), (buttons & 0x04) != 0 ? 1 : 0);
    EXPECT_EQ(values.of(DeviceValue::Bit4), (buttons & 0x10) != 0 ? 1 : 0);
    EXPECT_EQ(values.of(DeviceValue::X3), asSigned(byteOf(protocol::kX3)));
    EXPECT_EQ(values.of(DeviceValue::Y4), asSigned(byteOf(protocol::kY4)));
    EXPECT_EQ(values.of(DeviceValue::X5), byteOf(protocol::kX5));
    EXPECT_EQ(values.of(DeviceValue::Y6), asSigned(byteOf(protocol::kY6)));
    EXPECT_EQ(values.of(DeviceValue::Z), byteOf(protocol::kZLow) + 256 * byteOf(protocol::kZHigh));
    // The record holds each value as the sinks were given it.
    for (std::size_t value = 0; value < protocol::kDeviceValueCount; ++value) {
        EXPECT_EQ(records.polls.back().values.at(value), values.of(static_cast<DeviceValue>(value)))
            << "value " << value;
    }
    EXPECT_FALSE(rate.last) << "the meter's window is still open";
}

// Run sent again while on must not leave a timer that nothing can stop.
TEST_F(PollWithoutWindow, RunSentTwiceLeavesOneTimerThatStops)
{
    const auto pollsReach = [&](std::size_t count) {
        for (const auto deadline = std::chrono::steady_clock::now() + 10s;
             records.polls.size() < count && std::chrono::steady_clock::now() < deadline;)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        return records.polls.size() >= count;
    };

    poller.run(true);
    ASSERT_TRUE(pollsReach(2));
    poller.run(true);
    ASSERT_TRUE(pollsReach(records.polls.size() + 2));
    poller.run(false);

    // A poll timer still running would tick twice in that time.
    const std::size_t polls = records.polls.size();
    ASSERT_TRUE(runPast(120ms));
    EXPECT_EQ(records.polls.size(), polls) << "no poll once Run is off";
}

// Each listener hears of every poll, the first before the second each time,
// and both of the same record.
TEST_F(PollWithoutWindow, EveryListenerIsToldOfEveryPollInItsOrder)
{
    std::vector<std::string> told;
    class Named final : public PollListener
    {
    public:
        Named(std::string name, std::vector<std::string>& told)
            : m_name(std::move(name)), m_told(told)
        {
        }
        void pollDone(const PollRecord& record) override
        {
            m_told.push_back(m_name);
            frames.push_back(record.frame);
        }
        std::vector<Bytes> frames;

    private:
        std::string m_name;
        std::vector<std::string>& m_told;
    };
    Named first("first", told);
    Named second("second", told);
    Poller both{clock, link, status, outputs(), {&first, &second}};

    both.poll();
    both.poll();

    EXPECT_EQ(told, (std::vector<std::string>{"first", "second", "first", "second"}));
    ASSERT_EQ(first.frames.size(), 2U);
    EXPECT_EQ(first.frames, second.frames);
    EXPECT_EQ(first.frames, frames.shown);
}

// How often the link looks for other programs holding the device, counted
// through the look it is given; the device's frames come short while the
// test says so.
class HolderLooks : public ::testing::Test
{
protected:
    HolderLooks() { link.choose(device.path()); }
    void pollWith(bool shortFrame)
    {
        shortFrames = shortFrame;
        poller.poll();
    }
    qsizetype warnings() const
    {
        return console.text.count(QStringLiteral("warning: another program also has"));
    }

    CoreApplication app;
    std::atomic<bool> shortFrames = false;
    ScriptedDevice device{[this](std::uint8_t request) {
        if (request != protocol::kFrameRequest)
            return Bytes{0};
        return Bytes(shortFrames ? protocol::kFrameSize / 2 : protocol::kFrameSize, 7);
    }};
    Console console;
    Frames frames;
    LastValues values;
    LastDecimal rate;
    FakeClock clock;
    LinkStatus status;
    Messages messages{console};
    int looks = 0;
    std::vector<DeviceHolder> holders; // what a look finds
    DeviceLink link{200ms, messages, status, [this](int /*fd*/) {
                        ++looks;
                        return holders;
                    }};
    Poller poller{clock, link, status, outputsInto(frames, values, rate)};
};

constexpr auto kLookEvery = 2s;

// Each turn to short would walk /proc again on the main thread: the open
// looks at once, and polls then at most once every 2 s.
TEST_F(HolderLooks, FramesTurningShortAgainAndAgainLookAtMostOnceEveryTwoSeconds)
{
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(link.open().succeeded());
    EXPECT_EQ(looks, 1) << "the open looks at once";
    constexpr int kTurns = 10;
    for (int i = 0; i < kTurns; ++i) {
        pollWith(true);
        pollWith(false);
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;
    ASSERT_EQ(status.health().shortFrames(), kTurns);
    // The open's look, and polls' looks at least 2 s apart within the time.
    const auto allowed = 2 + elapsed / kLookEvery;
    EXPECT_LE(looks, allowed) << kTurns << " turns to short in "
                              << std::chrono::duration<double>(elapsed).count() << " s";
}

// A turn to short that comes too soon after a look is not lost: a later poll
// takes the look, and the reader is named once.
TEST_F(HolderLooks, AReaderFoundByALookPutOffIsStillNamedOnce)
{
    ASSERT_TRUE(link.open().succeeded());
    pollWith(true); // the first turn to short looks at once: nobody yet
    ASSERT_EQ(looks, 2);
    holders = {{4242, "reader"}};
    pollWith(false);
    pollWith(true); // too soon to look again
    for (const auto deadline = std::chrono::steady_clock::now() + 20s;
         warnings() == 0 && std::chrono::steady_clock::now() < deadline;)
        pollWith(true);
    ASSERT_EQ(warnings(), 1) << console.text.toStdString();
    EXPECT_EQ(status.otherHolders(), holders);
    // While it is shown, polls look again whether it has gone.
    const int looked = looks;
    for (const auto deadline = std::chrono::steady_clock::now() + 20s;
         looks < looked + 1 && std::chrono::steady_clock::now() < deadline;)
        pollWith(true);
    EXPECT_GT(looks, looked);
    EXPECT_EQ(warnings(), 1) << "named once";
}

} // namespace
