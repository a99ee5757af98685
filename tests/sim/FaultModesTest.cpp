// SPDX-License-Identifier: MIT
#include "SimHost.h"

#include "pexa-sim/SimulatedDevice.h"
#include "protocol/PollTable.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace pexa::test {
namespace {

// Every byte the log says went out, in order.
Bytes loggedReplies(const SimulatedDevice& device)
{
    // Joins the replies without marking where one ends, which lets the result be compared directly
    // with the stream a host read.
    Bytes all;
    for (const auto& event : eventsOf(device.log().events(), WireEvent::Kind::Sent))
        all.insert(all.end(), event.reply.begin(), event.reply.end());
    return all;
}

// Sends the requests at once and takes everything that comes back.
Bytes exchange(SimulatedDevice& device, SimHost& host, const Bytes& requests, std::size_t expected)
{
    // The expected count only says how long to wait for; surplus bytes are still appended, so a
    // reply that is too long shows up in the size. With 0 expected, waiting on the log is what
    // keeps listen() from starting before the device has read the requests.
    host.send(requests);
    auto got = host.receive(expected);
    // All requests taken up, so any reply to them is at least on its way.
    EXPECT_TRUE(waitUntilTaken(device.log(), requests.size()));
    const auto more = host.listen();
    got.insert(got.end(), more.begin(), more.end());
    return got;
}

// A set of device options with the requests to send and the exact total of bytes due back.
// endsWith is compared with the tail of that total; left empty, it checks nothing and just the
// count and the log matter.
struct ReplyCase
{
    const char* name;
    SimOptions options;
    Bytes requests;
    std::size_t replyBytes;
    Bytes endsWith;
};

void PrintTo(const ReplyCase& param, std::ostream* os)
{
    *os << param.name;
}

class ReplyShape : public testing::TestWithParam<ReplyCase>
{
};

TEST_P(ReplyShape, HostGetsWhatTheLogSaysWasSent)
{
    const auto& shape = GetParam();
    SimulatedDevice device(shape.options);
    SimHost host(device.slavePath());
    const auto got = exchange(device, host, shape.requests, shape.replyBytes);

    EXPECT_EQ(got.size(), shape.replyBytes);
    // std::equal below takes its length from endsWith alone, so got must be at least that long or
    // the backward walk would run past its start.
    ASSERT_GE(got.size(), shape.endsWith.size());
    EXPECT_TRUE(std::equal(shape.endsWith.rbegin(), shape.endsWith.rend(), got.rbegin()));
    EXPECT_EQ(loggedReplies(device), got);
}

const Bytes kOk = {'O', 'K', '\r', '\n'};

// Numbers beside and between the registers that no exchange uses.
Bytes unusedRegisterNumbers()
{
    Bytes unused;
    for (const std::uint8_t number : {7, 8, 9, 10, 11, 12, 13, 16, 17, 0x40, 0x42}) {
        if (!protocol::isRegister(number))
            unused.push_back(number);
    }
    return unused;
}

INSTANTIATE_TEST_SUITE_P(
    FaultModes, ReplyShape,
    testing::Values(
        ReplyCase{"FullFrame", {}, {kFrame}, 256, {}},
        ReplyCase{"ShortFrame", SimOptions{.shortFrame = 100}, {kFrame}, 100, {}},
        ReplyCase{"EmptyFrame", SimOptions{.shortFrame = 0}, {kFrame}, 0, {}},
        ReplyCase{"ShortFrameLeavesRegistersWhole",
                  SimOptions{.shortFrame = 10},
                  {kFrame, 0},
                  11,
                  {0x50}},
        ReplyCase{"ExtraAfterFrame", SimOptions{.extra = 3}, {kFrame}, 259, {0xff, 0xff, 0xff}},
        ReplyCase{"ExtraAfterShortFrame",
                  SimOptions{.shortFrame = 10, .extra = 2},
                  {kFrame},
                  12,
                  {0xff, 0xff}},
        ReplyCase{"NoExtraAfterRegisters", SimOptions{.extra = 3}, {1}, 1, {0x58}},
        ReplyCase{"SilentFrame", SimOptions{.silent = true}, {kFrame}, 0, {}},
        ReplyCase{"SilentRegisters", SimOptions{.silent = true}, {0, 1, 2}, 0, {}},
        ReplyCase{
            "SilentChatter", SimOptions{.silent = true, .chatter = true}, {'h', 'i', '\r'}, 0, {}},
        ReplyCase{"TextIgnored", {}, {'h', 'i', '\r', '\n'}, 0, {}},
        ReplyCase{"UnusedRegisterNumbersAreText", {}, unusedRegisterNumbers(), 0, {}},
        ReplyCase{
            "ChatterAtCarriageReturnOnly", SimOptions{.chatter = true}, {'h', 'i', '\n'}, 0, {}},
        ReplyCase{"ChatterPerLine",
                  SimOptions{.chatter = true},
                  {'h', 'i', '\r', 'y', 'o', '\r'},
                  8,
                  kOk},
        ReplyCase{
            "ChatterBetweenRequests", SimOptions{.chatter = true}, {'x', '\r', 1}, 5, {'\n', 0x58}},
        ReplyCase{"GarbageKeepsLengths", SimOptions{.garbage = 1.0}, {kFrame, 3, 4}, 258, {}},
        ReplyCase{"DribbledFrame",
                  SimOptions{.shortFrame = 20, .dribbleMicros = 500},
                  {kFrame, 1},
                  21,
                  {0x58}}),
    [](const auto& info) { return info.param.name; });

TEST(FaultModes, ShortFrameIsTheStartOfAFullOne)
{
    SimulatedDevice full;
    SimulatedDevice cut(SimOptions{.shortFrame = 100});
    SimHost fullHost(full.slavePath());
    SimHost cutHost(cut.slavePath());
    // Both devices start fresh and get the same requests, so their pictures must run in step.
    // Going on to a third frame shows that cutting one short does not shift the pictures after it.
    for (int frame = 0; frame < 3; ++frame) {
        const auto whole = fullHost.ask(kFrame, protocol::kFrameSize);
        const auto start = cutHost.ask(kFrame, 100);
        ASSERT_EQ(whole.size(), protocol::kFrameSize);
        EXPECT_EQ(start, Bytes(whole.begin(), whole.begin() + 100));
    }
}

TEST(FaultModes, GarbageFollowsTheSeed)
{
    const Bytes requests = {kFrame, 0, 3, kFrame, 5};
    const std::size_t replyBytes = 2 * protocol::kFrameSize + 3;
    // Each run builds a new device, so the pictures and the random sequence start over and two
    // runs differ only by their options. The reply length is two frames and three registers, 2 *
    // 256 + 3 = 515 bytes.
    const auto run = [&](const SimOptions& options) {
        SimulatedDevice device(options);
        SimHost host(device.slavePath());
        host.send(requests);
        return host.receive(replyBytes);
    };
    const auto noisy = [](std::uint64_t seed) { return SimOptions{.garbage = 0.3, .seed = seed}; };

    const auto clean = run({});
    const auto first = run(noisy(7));
    ASSERT_EQ(clean.size(), replyBytes);
    ASSERT_EQ(first.size(), replyBytes);
    EXPECT_EQ(run(noisy(7)), first);
    EXPECT_NE(run(noisy(8)), first);
    // A seed without garbage must change nothing: it may steer the noise but not the pictures or
    // register values.
    EXPECT_EQ(run(SimOptions{.seed = 7}), clean);

    // Some bytes hit, not all.
    std::size_t hit = 0;
    for (std::size_t i = 0; i < replyBytes; ++i) {
        if (clean[i] != first[i])
            ++hit;
    }
    EXPECT_GT(hit, 0U);
    EXPECT_LT(hit, replyBytes);
}

// after counts answered requests, not bytes sent by the host. replyLengths has one entry per
// logged reply, and taken lists the bytes the device read before the line went down, text
// included.
struct HangUpCase
{
    const char* name;
    std::size_t after;
    Bytes requests;
    std::vector<std::size_t> replyLengths;
    Bytes taken;
};

void PrintTo(const HangUpCase& param, std::ostream* os)
{
    *os << param.name;
}

class HangUp : public testing::TestWithParam<HangUpCase>
{
};

TEST_P(HangUp, ComesAfterTheRequestsCountedAndCutsFramesInHalf)
{
    const auto& hangUp = GetParam();
    SimulatedDevice device(SimOptions{.hangupAfter = hangUp.after});
    SimHost host(device.slavePath());
    host.send(hangUp.requests);
    // No reply reaches SIZE_MAX bytes, so the read goes on until the line drops instead of
    // stopping at a count.
    const auto got = host.receive(SIZE_MAX);
    EXPECT_TRUE(host.hungUp());

    // Logged once the line is down.
    ASSERT_TRUE(device.log().waitFor(
        [](const auto& events) {
            return !events.empty() && events.back().kind == WireEvent::Kind::HungUp;
        },
        kPatience));
    const auto events = device.log().events();
    Bytes taken;
    for (const auto& event : eventsOf(events, WireEvent::Kind::Received))
        taken.push_back(event.byte);
    EXPECT_EQ(taken, hangUp.taken);
    std::vector<std::size_t> lengths;
    for (const auto& event : eventsOf(events, WireEvent::Kind::Sent))
        lengths.push_back(event.reply.size());
    EXPECT_EQ(lengths, hangUp.replyLengths);

    // What the host had not read yet when the line went is lost, as on a
    // real unplug; what it did read came in order.
    const auto sent = loggedReplies(device);
    ASSERT_LE(got.size(), sent.size());
    EXPECT_TRUE(std::equal(got.begin(), got.end(), sent.begin()));
}

// In MidFrame the counted requests are 0, 1 and kFrame; 'x' is read but neither counted nor
// answered. The third is a frame, so it is cut to 128 bytes, and the 2 behind it is never taken.
// In AfterARegister the last counted request is a register, whose single byte goes out whole.
INSTANTIATE_TEST_SUITE_P(
    FaultModes, HangUp,
    testing::Values(
        HangUpCase{"MidFrame", 3, {0, 'x', 1, kFrame, 2}, {1, 1, 128}, {0, 'x', 1, kFrame}},
        HangUpCase{"AfterARegister", 2, {kFrame, 5, 6}, {256, 1}, {kFrame, 5}},
        HangUpCase{"TextDoesNotCount", 1, {'a', '\r', kFrame, 0}, {128}, {'a', '\r', kFrame}}),
    [](const auto& info) { return info.param.name; });

struct PaceCase
{
    const char* name;
    SimOptions options;
    Bytes requests;
    std::size_t replyBytes;
    std::chrono::microseconds atLeast;
};

void PrintTo(const PaceCase& param, std::ostream* os)
{
    *os << param.name;
}

// Ten bit times for each byte, in microseconds. For 256 bytes at 57600 baud that is 2,560,000,000
// / 57600 = 44,444. The division rounds down, so the bound never asks for more than the exact
// time.
constexpr std::chrono::microseconds lineTime(std::size_t bytes, unsigned baud)
{
    return std::chrono::microseconds(bytes * 10'000'000 / baud);
}

class Pacing : public testing::TestWithParam<PaceCase>
{
};

TEST_P(Pacing, NoByteComesSoonerThanTheLineAllows)
{
    const auto& pace = GetParam();
    SimulatedDevice device(pace.options);
    SimHost host(device.slavePath());
    // The clock starts before the requests go out, so the measured time covers the whole reply.
    // Only a lower bound is checked, because a busy machine may add any delay.
    const auto start = std::chrono::steady_clock::now();
    host.send(pace.requests);
    const auto got = host.receive(pace.replyBytes);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(got.size(), pace.replyBytes);
    EXPECT_GE(elapsed, pace.atLeast);
}

// When both a baud rate and a dribble are set, the slower one rules. Ten bytes with a 3000 µs
// dribble need 30,000 µs although 57600 baud would allow about 174 µs a byte; at 9600 baud they
// need 10,416 µs, far above the 100 µs dribble. The bound counts all ten bytes, so the first one
// has to wait too.
INSTANTIATE_TEST_SUITE_P(
    FaultModes, Pacing,
    testing::Values(
        PaceCase{"Frame", SimOptions{.paceBaud = 57600}, {kFrame}, 256, lineTime(256, 57600)},
        PaceCase{"FramesBackToBack",
                 SimOptions{.paceBaud = 57600},
                 {kFrame, kFrame},
                 512,
                 lineTime(512, 57600)},
        PaceCase{"RegisterBurst",
                 SimOptions{.paceBaud = 9600},
                 {0, 1, 2, 3, 4, 5, 6, 14, 15},
                 9,
                 lineTime(9, 9600)},
        PaceCase{"ExtraBytesToo",
                 SimOptions{.paceBaud = 9600, .shortFrame = 0, .extra = 12},
                 {kFrame},
                 12,
                 lineTime(12, 9600)},
        PaceCase{"Dribble",
                 SimOptions{.shortFrame = 10, .dribbleMicros = 3000},
                 {kFrame},
                 10,
                 std::chrono::microseconds(10 * 3000)},
        PaceCase{"DribbleSlowerThanTheLine",
                 SimOptions{.paceBaud = 57600, .shortFrame = 10, .dribbleMicros = 3000},
                 {kFrame},
                 10,
                 std::chrono::microseconds(10 * 3000)},
        PaceCase{"LineSlowerThanTheDribble",
                 SimOptions{.paceBaud = 9600, .shortFrame = 10, .dribbleMicros = 100},
                 {kFrame},
                 10,
                 lineTime(10, 9600)}),
    [](const auto& info) { return info.param.name; });

} // namespace
} // namespace pexa::test
