// SPDX-License-Identifier: MIT
// The store as the session feeds it: the polls of a simulated device, and
// the link's events as the operator and the device make them.

#include "core/DeviceSession.h"
#include "core/HistoryMarks.h"
#include "core/NullSinks.h"
#include "core/PollHistory.h"
#include "core/sinks/Sinks.h"
#include "pexa-sim/SimOptions.h"
#include "pexa-sim/SimulatedDevice.h"
#include "platform/Clock.h"
#include "protocol/DeviceProtocol.h"
#include "protocol/PollTable.h"
#include "serial/SerialPortList.h"
#include "support/Scratch.h"
#include "support/ScriptedDevice.h"
#include "support/SentValues.h"
#include "support/WireRecord.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <string>
#include <vector>

using namespace pexa;
using namespace pexa::test;
using namespace std::chrono_literals;
using protocol::DeviceValue;

namespace {

class StillClock final : public Clock
{
public:
    double now() const override { return 5000.25; }
};

class Console final : public MessageSink
{
public:
    void append(const QString& /*text*/) override {}
    void showNow() override {}
};

class NoLinkStatus final : public LinkStatusSink
{
public:
    void show(const LinkStatus& /*status*/) override {}
};

// A session with every output thrown away but the history's.
class HistoryFeed : public ::testing::Test
{
protected:
    FrontEnd frontEnd()
    {
        return {.console = console,
                .poll = {.frame = noFrame, .values = {}, .pollRate = noRate},
                .linkStatus = noLinkStatus};
    }

    int argc = 1;
    std::array<char*, 2> argv{const_cast<char*>("pexa_history_tests"), nullptr};
    const QCoreApplication app{argc, argv.data()};
    Console console;
    NoFrame noFrame;
    NoDecimal noRate;
    NoLinkStatus noLinkStatus;
    StillClock clock;
    SerialPortList portList;
    PollHistory history;
    DeviceSession session{
        AppServices{
            .clock = clock, .portList = portList, .readTimeout = 200ms, .history = &history},
        frontEnd()};
};

TEST_F(HistoryFeed, PollsOfASimulatedDeviceHoldWhatItSent)
{
    sim::SimulatedDevice device;
    session.setDevicePath(device.slavePath());
    constexpr std::size_t kPolls = 12;
    for (std::size_t i = 0; i < kPolls; ++i)
        session.poll();

    ASSERT_EQ(history.endPoll() - history.firstPoll(), kPolls);
    // The device logs a reply once it is written, which can be just after
    // the host has it: wait for the last poll's last reply.
    ASSERT_TRUE(device.log().waitFor(
        [&](const auto& events) { return events.size() >= 2 * kPolls * protocol::kPollReplyCount; },
        5s));
    const std::vector<Bytes> frames = repliesTo(device.log(), protocol::kFrameRequest);
    ASSERT_EQ(frames.size(), kPolls);
    for (std::size_t i = 0; i < kPolls; ++i) {
        const HeldPoll& held = history.poll(history.firstPoll() + i);
        EXPECT_EQ(Bytes(held.frame().begin(), held.frame().end()), frames[i]) << "poll " << i;
        EXPECT_EQ(held.frameEnding(), IoEnding::Complete);
        EXPECT_FALSE(held.outOfStep);
        EXPECT_GT(held.duration(), 0us);
        for (const SentValue& sent : kSentValues) {
            EXPECT_EQ(held.value(sent.value), sent.of(device.log(), i))
                << "poll " << i << ", value " << static_cast<int>(sent.value);
        }
        if (i > 0) {
            const HeldPoll& before = history.poll(history.firstPoll() + i - 1);
            EXPECT_GE(held.started(), before.started() + before.duration());
            EXPECT_GE(held.wallStarted(), before.wallStarted());
        }
    }
    // The wall clock's start is that of the monotonic clock's, give or take.
    const HeldPoll& last = history.poll(history.endPoll() - 1);
    const auto sinceStart = std::chrono::steady_clock::now() - last.started();
    const auto wallSince = std::chrono::system_clock::now() - last.wallStarted();
    EXPECT_LT(std::chrono::abs(sinceStart - wallSince), 50ms);
}

struct Expected
{
    LinkEvent::Kind kind;
    std::string path;
};

// Every event of the link in its order, across a hang-up and its reopen, a
// switch, a failed open, Run and a recording; the polls between are kept.
TEST_F(HistoryFeed, LinkEventsComeInTheirOrderAndPollsSpanThem)
{
    using Kind = LinkEvent::Kind;
    PathLink link;
    auto first = std::make_unique<ScriptedDevice>([](std::uint8_t request) {
        return Bytes(request == protocol::kFrameRequest ? 256 : 1, 1);
    });
    link.pointAt(first->path());

    ASSERT_TRUE(session.open(link.path()).succeeded());
    session.run(true);
    session.run(true);
    session.run(false);
    session.poll();
    first->hangUp();
    session.poll();
    ScriptedDevice second([](std::uint8_t request) {
        return Bytes(request == protocol::kFrameRequest ? 256 : 1, 2);
    });
    link.pointAt(second.path());
    first.reset();
    session.poll();
    ASSERT_TRUE(session.open(second.path()).succeeded());
    const ScratchFile log("history.log");
    ASSERT_TRUE(session.startRecording(log.path(), [] {}).succeeded());
    session.poll();
    ASSERT_TRUE(session.stopRecording());
    EXPECT_FALSE(session.open("/nonexistent/pexa-device").succeeded());
    session.poll();

    const std::vector<Expected> expected = {
        {Kind::Opened, link.path()},
        {Kind::RunOn, ""},
        {Kind::RunOff, ""},
        {Kind::HungUp, link.path()},
        {Kind::Reopened, link.path()},
        {Kind::Closed, link.path()},
        {Kind::Switched, second.path()},
        {Kind::RecordingStarted, ""},
        {Kind::RecordingStopped, ""},
        {Kind::Closed, second.path()},
        {Kind::OpenFailed, "/nonexistent/pexa-device"},
    };
    ASSERT_EQ(history.eventCount(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const LinkEvent& event = history.event(i);
        EXPECT_EQ(event.kind, expected[i].kind) << "event " << i;
        EXPECT_EQ(event.path, expected[i].path) << "event " << i;
        if (i > 0) {
            EXPECT_GE(event.at, history.event(i - 1).at) << "event " << i;
        }
    }
    EXPECT_FALSE(history.event(expected.size() - 1).reason.empty());

    // A mark, not a reset: the polls of both devices are there, in order.
    ASSERT_EQ(history.endPoll() - history.firstPoll(), 4U);
    const auto frameByte = [&](std::uint64_t i) {
        return history.poll(history.firstPoll() + i).frame();
    };
    EXPECT_EQ(frameByte(0).size(), protocol::kFrameSize);
    EXPECT_EQ(frameByte(0).front(), 1);
    EXPECT_EQ(history.poll(history.firstPoll() + 1).frameEnding(), IoEnding::HungUp);
    EXPECT_EQ(frameByte(2).front(), 2);
    EXPECT_EQ(frameByte(3).front(), 2);
}

// A device whose frames come short and which then hangs up mid-frame, as a
// real session polls it: each fault is marked at its poll, in order.
TEST_F(HistoryFeed, MarksOfAShortFrameDeviceThatHangsUp)
{
    using Kind = HistoryMark::Kind;
    constexpr std::size_t kWholePolls = 3;
    sim::SimulatedDevice device(sim::SimOptions{
        .shortFrame = 100, .hangupAfter = kWholePolls * protocol::kPollReplyCount + 1});
    HistoryMarks marks(history);
    session.setDevicePath(device.slavePath());
    session.run(true);
    for (std::size_t i = 0; i <= kWholePolls; ++i)
        session.poll();
    marks.catchUp();

    const std::uint64_t first = history.firstPoll();
    ASSERT_EQ(history.endPoll() - first, kWholePolls + 1);
    // The last poll's frame ends as the line hangs up; how much of it came
    // first is the pty's affair.
    const auto line = [&](const HistoryMark& mark) {
        const bool cut = mark.poll - first == kWholePolls && mark.kind == Kind::ShortFrame;
        return std::to_string(static_cast<int>(mark.kind)) + " " +
               std::to_string(mark.poll - first) + " " + (cut ? "" : mark.detail);
    };
    // A gap here says only how slow the machine was between two polls.
    std::vector<std::string> seen;
    for (const HistoryMark& mark : marks.all()) {
        if (mark.kind != Kind::Gap)
            seen.push_back(line(mark));
    }
    const auto expect = [&](Kind kind, std::uint64_t poll, const std::string& detail) {
        return line({.kind = kind, .poll = first + poll, .at = {}, .wallAt = {}, .detail = detail});
    };
    std::string registers = "registers";
    for (const std::uint8_t reg : protocol::kPollRegisters)
        registers += (reg == protocol::kPollRegisters.front() ? " " : ", ") + std::to_string(reg);
    const std::vector<std::string> expected = {
        expect(Kind::ShortFrame, 0, "100 of 256 bytes"),
        expect(Kind::ShortFrame, 1, "100 of 256 bytes"),
        expect(Kind::ShortFrame, 2, "100 of 256 bytes"),
        expect(Kind::ShortFrame, 3, ""),
        expect(Kind::LostRead, 3, "frame, " + registers + " hung up"),
        expect(Kind::HungUp, 4, device.slavePath()),
    };
    EXPECT_EQ(seen, expected);
}

} // namespace
