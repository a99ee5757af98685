// SPDX-License-Identifier: MIT
// Each fault the simulator plays, met by the session polling through a link
// without a window, and the way back once a well-behaved device is on the
// link again.

#include "core/LinkStatus.h"
#include "core/PollDecoder.h"
#include "core/WindowlessRig.h"
#include "pexa-sim/SimulatedDevice.h"
#include "protocol/PollTable.h"
#include "serial/SerialPort.h"
#include "support/QtPrinting.h"
#include "support/WireRecord.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstring>
#include <optional>

using namespace pexa;
using namespace pexa::test;
using namespace std::chrono_literals;
using protocol::DeviceValue;
using sim::SimOptions;
using sim::SimulatedDevice;

namespace {

constexpr std::uint8_t kFrame = protocol::kFrameRequest;
const Bytes kPoll(protocol::kPollRequests.begin(), protocol::kPollRequests.end());
using protocol::kPollRegisters;
const QString kOpened = QStringLiteral("attempting to open port\rport opened\r");

// The values the polls gave their sinks, by DeviceValue; none before the
// first.
using Shown = DeviceValues;

// What the sinks should be given for the bytes a poll's register reads
// took, in the order of kPollRegisters. Which byte reached which value is
// what these cases check; how a byte decodes is RegisterMapTest's.
Shown showing(const Bytes& taken)
{
    EXPECT_EQ(taken.size(), std::size(kPollRegisters));
    if (taken.size() != std::size(kPollRegisters))
        return {};
    PollDecoder decoder;
    for (std::size_t i = 0; i < taken.size(); ++i)
        static_cast<void>(decoder.take(protocol::kPollTable.at(i), taken[i]));
    return decoder.values();
}

// The device's last reply to each register a poll reads, in that order.
Bytes lastRegisterReplies(const sim::WireLog& log)
{
    Bytes replies;
    for (const std::uint8_t reg : kPollRegisters) {
        const auto reply = lastReplyTo(log, reg);
        replies.push_back(reply && reply->size() == 1 ? reply->front() : 0);
    }
    return replies;
}

// The session polling a device through a link, with the device the test
// puts there.
class Bench
{
public:
    explicit Bench(SerialPort::Seconds readTimeout) : rig(readTimeout)
    {
        rig.session.start();
        rig.session.setDevicePath(link.path());
    }

    // The device on the link goes away, as on an unplug, and one with these
    // options takes its place. A handle still held is found hung up by the
    // next poll, which is made here and gives nothing; the poll after it is
    // the test's and opens the link again.
    void replace(const SimOptions& options)
    {
        const bool held = isHeld();
        device.reset();
        device = std::make_unique<SimulatedDevice>(options);
        link.pointAt(device->slavePath());
        if (held) {
            const Bytes frame = frameShown();
            const Shown values = shown();
            poll();
            EXPECT_TRUE(isHungUp());
            EXPECT_EQ(frameShown(), frame);
            EXPECT_EQ(shown(), values);
        }
        pollsAnswered = 0;
        faultStart = rig.console.text.size();
    }

    void poll() { rig.session.poll(); }
    // Whether the link is held, and hung up, on the link's path.
    ::testing::AssertionResult isHeld() const
    {
        return linkIs(rig.status.last, LinkStatus::State::Held, link.path());
    }
    ::testing::AssertionResult isHungUp() const
    {
        return linkIs(rig.status.last, LinkStatus::State::HungUp, link.path());
    }
    // What the last poll that reached the device read as its frame.
    Bytes framePolled() const { return rig.polls.last ? rig.polls.last->frame : Bytes{}; }
    // A poll the device answers in full. The host can have the last reply
    // before the device has logged it: wait for the log to catch up.
    void answeredPoll()
    {
        poll();
        ++pollsAnswered;
        EXPECT_TRUE(log().waitFor(
            [&](const auto& events) {
                return replyCount(events, protocol::kLastPollRegister) >= pollsAnswered;
            },
            5s));
    }
    const sim::WireLog& log() const { return device->log(); }
    Bytes lastFrame() const { return lastReplyTo(log(), kFrame).value_or(Bytes{}); }
    QString consoleSinceReplaced() const { return rig.console.text.mid(faultStart); }
    // The last whole frame the frame sink was given.
    const Bytes& frameShown() const { return rig.frame.last; }

    Shown shown() const
    {
        Shown kept;
        for (std::size_t value = 0; value < kept.size(); ++value)
            kept.at(value) = rig.values.of(static_cast<DeviceValue>(value));
        return kept;
    }

    PathLink link;
    SessionRig rig;
    std::unique_ptr<SimulatedDevice> device;
    qsizetype faultStart = 0;
    std::size_t pollsAnswered = 0; // by the device now on the link
};

void meetSilence(Bench& bench)
{
    const Bytes frame = bench.frameShown();
    const Shown values = bench.shown();
    const auto start = std::chrono::steady_clock::now();
    bench.poll();
    const auto took = std::chrono::steady_clock::now() - start;

    // Every read of the poll waits one whole read time-out of 1 s.
    constexpr auto kReads = static_cast<int>(protocol::kPollReplyCount);
    EXPECT_GE(took, kReads * 950ms);
    EXPECT_LT(took, kReads * 1s + 3s);
    EXPECT_EQ(bench.frameShown(), frame);
    EXPECT_EQ(bench.shown(), values);
    EXPECT_TRUE(bench.framePolled().empty());
    EXPECT_EQ(requestsTaken(bench.log()), kPoll);
    EXPECT_TRUE(bench.isHeld()) << "silence is no reason to let go";
    EXPECT_EQ(bench.consoleSinceReplaced(), kOpened);
}

void meetShortFrame(Bench& bench)
{
    const Bytes frame = bench.frameShown();
    bench.answeredPoll();
    ASSERT_EQ(bench.lastFrame().size(), 100U);
    EXPECT_EQ(bench.frameShown(), frame) << "the sink keeps the last whole frame";
    EXPECT_EQ(bench.framePolled(), bench.lastFrame());
    EXPECT_EQ(bench.shown(), showing(lastRegisterReplies(bench.log())))
        << "the register reads after it are whole";
    EXPECT_EQ(bench.consoleSinceReplaced(), kOpened);
}

void meetExtraBytes(Bench& bench)
{
    bench.answeredPoll();
    const Bytes sent = bench.lastFrame();
    ASSERT_EQ(sent.size(), protocol::kFrameSize + 3);
    EXPECT_EQ(bench.frameShown(), Bytes(sent.begin(), sent.begin() + protocol::kFrameSize));
    // The three extra bytes answer the first three registers; the replies to
    // those answer the registers after them, and so on down the poll.
    constexpr std::size_t kExtra = 3;
    Bytes taken(kExtra, 0xff);
    for (std::size_t i = 0; i + kExtra < std::size(kPollRegisters); ++i)
        taken.push_back(lastReplyTo(bench.log(), kPollRegisters[i]).value_or(Bytes{0}).front());
    EXPECT_EQ(bench.shown(), showing(taken));
    EXPECT_EQ(bench.consoleSinceReplaced(), kOpened);
}

void meetDribbleWithinTheTimeOut(Bench& bench)
{
    bench.answeredPoll();
    ASSERT_EQ(bench.lastFrame().size(), protocol::kFrameSize);
    EXPECT_EQ(bench.frameShown(), bench.lastFrame());
    EXPECT_EQ(bench.framePolled(), bench.lastFrame());
    EXPECT_EQ(bench.shown(), showing(lastRegisterReplies(bench.log())));
}

void meetDribbleSlowerThanTheTimeOut(Bench& bench)
{
    const Bytes frame = bench.frameShown();
    bench.poll();
    // The first byte comes after the frame read has given up; the register
    // reads take whatever trickles in, which nothing checks.
    EXPECT_EQ(bench.frameShown(), frame);
    EXPECT_TRUE(bench.framePolled().empty());
    EXPECT_EQ(requestsTaken(bench.log()).front(), kFrame);
    EXPECT_TRUE(bench.isHeld());
}

void meetGarbage(Bench& bench)
{
    bool garbled = false;
    for (int poll = 0; poll < 10; ++poll) {
        bench.answeredPoll();
        ASSERT_EQ(bench.lastFrame().size(), protocol::kFrameSize);
        EXPECT_EQ(bench.frameShown(), bench.lastFrame()) << "poll " << poll;
        EXPECT_EQ(bench.shown(), showing(lastRegisterReplies(bench.log()))) << "poll " << poll;
        // Clean samples never pass 63.
        for (const auto sample : bench.frameShown())
            garbled = garbled || sample > 63;
    }
    EXPECT_TRUE(garbled) << "the garbage reached the frame sink";
    EXPECT_EQ(bench.consoleSinceReplaced(), kOpened);
}

void meetHangUpMidFrame(Bench& bench)
{
    bench.answeredPoll(); // the device's first poll, answered whole
    const Bytes frame = bench.lastFrame();
    ASSERT_EQ(bench.frameShown(), frame);
    const Shown values = bench.shown();

    bench.poll(); // its next request is this poll's frame request
    EXPECT_TRUE(bench.log().waitFor(endsInHangUp, 5s)) << "the host can see it before the log";
    EXPECT_EQ(bench.lastFrame().size(), protocol::kFrameSize / 2);
    EXPECT_EQ(bench.frameShown(), frame) << "half a frame is no frame";
    EXPECT_TRUE(bench.framePolled().empty());
    EXPECT_EQ(bench.shown(), values);
    EXPECT_TRUE(bench.isHungUp());
    bench.link.remove();

    // Polling goes on, each poll trying the link again.
    const qsizetype before = bench.rig.console.text.size();
    bench.poll();
    bench.poll();
    const QString failure =
        QStringLiteral("attempting to open port\rcouldn't open port for device %1\rreason: %2\r")
            .arg(QString::fromStdString(bench.link.path()),
                 QString::fromUtf8(std::strerror(ENOENT)));
    EXPECT_EQ(bench.rig.console.text.mid(before), failure.repeated(2));
    EXPECT_EQ(bench.rig.status.last.state(), LinkStatus::State::OpenFailed);
    // Every poll counts: the one that closes the meter's window shows the
    // six so far and itself over ten.
    bench.rig.clock.advance(10.0);
    bench.poll();
    EXPECT_EQ(bench.rig.pollRate.shown(), QStringLiteral("0.7"));
}

void meetChatter(Bench& bench)
{
    static_cast<void>(bench.rig.session.send(QStringLiteral("ati")));
    bench.answeredPoll();
    // The "OK\r\n" the line earned is read first, as the start of the frame.
    Bytes expected{'O', 'K', '\r', '\n'};
    const Bytes sent = bench.lastFrame();
    ASSERT_EQ(sent.size(), protocol::kFrameSize);
    expected.insert(expected.end(), sent.begin(), sent.end() - 4);
    EXPECT_EQ(bench.frameShown(), expected);
    EXPECT_EQ(lastReplyTo(bench.log(), '\r'), (Bytes{'O', 'K', '\r', '\n'}));
    Bytes requests{'a', 't', 'i', '\r'};
    requests.insert(requests.end(), kPoll.begin(), kPoll.end());
    EXPECT_EQ(requestsTaken(bench.log()), requests);
    EXPECT_EQ(bench.consoleSinceReplaced(), kOpened);
}

struct FaultCase
{
    const char* name;
    SimOptions options;
    void (*meet)(Bench&);
    // The product's for the cases whose figures are its multiples.
    SerialPort::Seconds readTimeout = kQuickReadTimeout;
};

void PrintTo(const FaultCase& c, std::ostream* out)
{
    *out << c.name;
}

class FaultModeTest : public ::testing::TestWithParam<FaultCase>
{
};

TEST_P(FaultModeTest, SessionShowsWhatTheWireSaysAndRecoversOnceAGoodDeviceIsBack)
{
    Bench bench(GetParam().readTimeout);
    bench.replace({});
    bench.answeredPoll();
    ASSERT_EQ(bench.rig.console.text, kOpened);
    ASSERT_EQ(bench.frameShown(), bench.lastFrame());

    bench.replace(GetParam().options);
    GetParam().meet(bench);

    bench.replace({});
    for (int poll = 0; poll < 3; ++poll) {
        bench.answeredPoll();
        EXPECT_EQ(bench.frameShown(), bench.lastFrame()) << "poll " << poll;
        EXPECT_EQ(bench.shown(), showing(lastRegisterReplies(bench.log()))) << "poll " << poll;
    }
    EXPECT_EQ(bench.consoleSinceReplaced(), kOpened) << "the next poll opened the link again";
    EXPECT_TRUE(bench.isHeld());
    EXPECT_EQ(repliesTo(bench.log(), kFrame).size(), 3U);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FaultModeTest,
    ::testing::Values(FaultCase{"Silent", SimOptions{.silent = true}, meetSilence,
                                SerialPort::kStandardReadTimeout},
                      FaultCase{"ShortFrame", SimOptions{.shortFrame = 100}, meetShortFrame},
                      FaultCase{"ExtraBytes", SimOptions{.extra = 3}, meetExtraBytes},
                      // 256 gaps of 2 ms: half the time-out.
                      FaultCase{"DribbleWithinTheTimeOut", SimOptions{.dribbleMicros = 2000},
                                meetDribbleWithinTheTimeOut, SerialPort::kStandardReadTimeout},
                      FaultCase{"DribbleSlowerThanTheTimeOut",
                                SimOptions{.dribbleMicros = 1'200'000},
                                meetDribbleSlowerThanTheTimeOut},
                      FaultCase{"Garbage", SimOptions{.garbage = 0.3, .seed = 7}, meetGarbage},
                      FaultCase{"HangUpMidFrame",
                                SimOptions{.hangupAfter = protocol::kPollReplyCount + 1},
                                meetHangUpMidFrame},
                      FaultCase{"Chatter", SimOptions{.chatter = true}, meetChatter}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
