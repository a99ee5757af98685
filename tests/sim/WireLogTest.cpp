// SPDX-License-Identifier: MIT
#include "SimHost.h"

#include "pexa-sim/SimulatedDevice.h"

#include <gtest/gtest.h>
#include <regex>

namespace pexa::test {
namespace {

using namespace std::chrono;
using Kind = WireEvent::Kind;

microseconds monotonicNow()
{
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch());
}

TEST(WireLog, RecordsRequestsAndRepliesInOrderInMemoryAndInTheFile)
{
    ScratchFile file("wire.log");
    SimOptions options;
    options.logFile = file.path();
    SimulatedDevice device(options);
    SimHost host(device.slavePath());

    const std::vector<std::uint8_t> requests = {0x41, 0x02, 'h', '\r', 0x0e, 'c'};
    const auto before = monotonicNow();
    host.send(requests);
    const auto got = host.receive(256 + 1 + 1);
    ASSERT_TRUE(waitUntilTaken(device.log(), requests.size()));
    const auto after = monotonicNow();

    // Read while the device still runs: every line is out as it happens.
    const auto lines = fileLines(file.path());
    const auto events = device.log().events();
    EXPECT_EQ(lines, wireLines(events));

    const std::regex format("[0-9]+\\.[0-9]{6} (rx [0-9a-f]{2}|tx [0-9a-f]{2} ([0-9a-f]{2})+|hup)");
    for (const auto& line : lines)
        EXPECT_TRUE(std::regex_match(line, format)) << line;

    const std::vector<std::pair<Kind, std::uint8_t>> expected = {
        {Kind::Received, 0x41}, {Kind::Sent, 0x41},    {Kind::Received, 0x02},
        {Kind::Sent, 0x02},     {Kind::Received, 'h'}, {Kind::Received, '\r'},
        {Kind::Received, 0x0e}, {Kind::Sent, 0x0e},    {Kind::Received, 'c'}};
    std::vector<std::pair<Kind, std::uint8_t>> seen;
    std::vector<std::uint8_t> replies;
    auto previous = before;
    for (const auto& line : lines) {
        const auto event = sim::parseWireLine(line);
        ASSERT_TRUE(event) << line;
        seen.emplace_back(event->kind, event->byte);
        replies.insert(replies.end(), event->reply.begin(), event->reply.end());
        EXPECT_GE(event->time, previous) << line;
        previous = event->time;
    }
    EXPECT_LE(previous, after);
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(replies, got);
}

TEST(WireLog, FileAloneWhenNotKeptInMemory)
{
    ScratchFile file("wire.log");
    SimOptions options;
    options.logFile = file.path();
    options.recordInMemory = false;
    SimulatedDevice device(options);
    SimHost host(device.slavePath());
    ASSERT_EQ(host.ask(0x00, 1).size(), 1U);
    // The reply to the second request comes only after the first exchange
    // and the second request are in the file.
    ASSERT_EQ(host.ask(0x01, 1).size(), 1U);

    const auto lines = fileLines(file.path());
    ASSERT_GE(lines.size(), 3U);
    EXPECT_TRUE(device.log().events().empty());
    const std::vector<std::string> tails = {" rx 00", " tx 00 50", " rx 01"};
    for (std::size_t i = 0; i < tails.size(); ++i)
        EXPECT_TRUE(lines[i].ends_with(tails[i])) << lines[i];
}

TEST(WireLog, UnwritableFileIsReported)
{
    ScratchFile file("wire.log");
    SimOptions options;
    options.logFile = file.path() / "missing" / "wire.log";
    EXPECT_THROW(SimulatedDevice device(options), std::system_error);
}

struct GoodLine
{
    const char* line;
    WireEvent event;
};

void PrintTo(const GoodLine& param, std::ostream* os)
{
    *os << param.line;
}

class WireLineParse : public testing::TestWithParam<GoodLine>
{
};

TEST_P(WireLineParse, ReadsWhatItWrites)
{
    const auto& good = GetParam();
    const auto event = sim::parseWireLine(good.line);
    ASSERT_TRUE(event);
    EXPECT_EQ(*event, good.event);
    EXPECT_EQ(sim::formatWireLine(*event), good.line);
}

INSTANTIATE_TEST_SUITE_P(
    WireLog, WireLineParse,
    testing::Values(GoodLine{"12.345678 rx 41", {Kind::Received, 12'345'678us, 0x41, {}}},
                    GoodLine{"0.000001 rx 0d", {Kind::Received, 1us, 0x0d, {}}},
                    GoodLine{"8132.004710 tx 02 94", {Kind::Sent, 8'132'004'710us, 0x02, {0x94}}},
                    GoodLine{"7.000000 tx 41 00ff3f", {Kind::Sent, 7s, 0x41, {0x00, 0xff, 0x3f}}},
                    GoodLine{"3.500000 hup", {Kind::HungUp, 3'500'000us, 0, {}}}));

class MalformedWireLine : public testing::TestWithParam<const char*>
{
};

TEST_P(MalformedWireLine, IsRefused)
{
    EXPECT_FALSE(sim::parseWireLine(GetParam())) << GetParam();
}

INSTANTIATE_TEST_SUITE_P(WireLog, MalformedWireLine,
                         testing::Values("", "12.345678", "rx 41", "12.34567 rx 41",
                                         "12.3456789 rx 41", "12 rx 41", "x.000000 rx 41",
                                         "-1.000000 rx 41", "1.000000 rx 4", "1.000000 rx 411",
                                         "1.000000 rx 4F", "1.000000 rx 4g", "1.000000 RX 41",
                                         "1.000000  rx 41", "1.000000 rx 41 ", "1.000000 rx 41 00",
                                         "1.000000 tx 41", "1.000000 tx 41 ", "1.000000 tx 41 0",
                                         "1.000000 tx 41 0g", "1.000000 tx 41 00 00",
                                         "1.000000 hup 00", "1.000000 up"));

} // namespace
} // namespace pexa::test
