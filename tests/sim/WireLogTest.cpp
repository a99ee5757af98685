// SPDX-License-Identifier: MIT
#include "SimHost.h"

#include "pexa-sim/SimulatedDevice.h"
#include "wirelog/WireLogFormat.h"
#include "wirelog/WireLogReader.h"

#include <gtest/gtest.h>

namespace pexa::test {
namespace {

using namespace std::chrono;
using Kind = WireEvent::Kind;

// Runs a simulated device with a wire log file, sends it requests as the host, and compares what
// the log holds with the bytes that crossed the line. The device tests set the options before the
// device is made, attach the host to its terminal, and wait for the exchange to finish before
// reading the file. The parameterised suites at the end need no device: they hand single lines to
// parseFirstFormatLine. The clock here is the steady one, so that its readings can bracket the
// log's start and last event.
microseconds monotonicNow()
{
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch());
}

TEST(WireLog, RecordsRequestsAndRepliesInOrderInMemoryAndInTheFile)
{
    ScratchFile file("wire.log");
    SimOptions options;
    options.logFile = file.path();
    const auto before = monotonicNow();
    SimulatedDevice device(options);
    SimHost host(device.slavePath());

    const std::vector<std::uint8_t> requests = {0x41, 0x02, 'h', '\r', 0x0e, 'c'};
    host.send(requests);
    // Three of the six requests are answered: 0x41 with 256 bytes, 0x02 and 0x0e with one each.
    const auto got = host.receive(256 + 1 + 1);
    // The last request, 'c', gets no reply, so holding all 258 reply bytes does not show that the
    // device has taken it. Without this wait its event could be absent from both logs.
    ASSERT_TRUE(waitUntilTaken(device.log(), requests.size()));
    const auto after = monotonicNow();

    // Read while the device still runs: every line is out as it happens.
    const auto log = wirelog::readWireLog(file.path());
    EXPECT_FALSE(log.cutOffLine);
    EXPECT_FALSE(log.firstFormat);
    EXPECT_GE(log.start, before);

    // In memory a reply is one event; in the file, its writes.
    std::vector<std::pair<Kind, std::uint8_t>> inMemory;
    for (const auto& event : device.log().events())
        inMemory.emplace_back(event.kind, event.byte);
    const std::vector<std::pair<Kind, std::uint8_t>> expected = {
        {Kind::Received, 0x41}, {Kind::Sent, 0x41},    {Kind::Received, 0x02},
        {Kind::Sent, 0x02},     {Kind::Received, 'h'}, {Kind::Received, '\r'},
        {Kind::Received, 0x0e}, {Kind::Sent, 0x0e},    {Kind::Received, 'c'}};
    EXPECT_EQ(inMemory, expected);

    std::vector<std::pair<Kind, std::uint8_t>> inFile;
    std::vector<std::uint8_t> replies;
    auto previous = microseconds{};
    // A device line in the file carries only the bytes written, not the request they answer. The
    // loop keeps the latest host byte and labels the reply with it, so that the file can be
    // compared with the in-memory events.
    std::uint8_t request = 0;
    for (const auto& [event, line] : log.events) {
        if (event.kind == wirelog::WireLogEvent::Kind::HostBytes) {
            ASSERT_EQ(event.bytes.size(), 1U) << "line " << line;
            request = event.bytes[0];
            inFile.emplace_back(Kind::Received, request);
        } else {
            ASSERT_EQ(event.kind, wirelog::WireLogEvent::Kind::DeviceBytes) << "line " << line;
            // A reply may be split over several writes, and so over several lines. Only the first
            // adds an entry: 0x41 answered in three writes still gives one Sent 0x41, while every
            // line's bytes go into replies.
            if (inFile.back().first != Kind::Sent)
                inFile.emplace_back(Kind::Sent, request);
            replies.insert(replies.end(), event.bytes.begin(), event.bytes.end());
        }
        EXPECT_GE(event.time, previous) << "line " << line;
        previous = event.time;
    }
    // Event times are offsets from the log's start, so the sum is the last event's time on the
    // steady clock.
    EXPECT_LE(log.start + previous, after);
    EXPECT_EQ(inFile, expected);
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
    // The header and three events make four lines. A fifth, for the second reply, may or may not
    // be written yet, so the count is a lower bound.
    ASSERT_GE(lines.size(), 4U);
    EXPECT_TRUE(device.log().events().empty());
    EXPECT_TRUE(lines[0].starts_with("pexa-wire-log 1 monotonic ")) << lines[0];
    const std::vector<std::string> tails = {" host 00", " dev 50", " host 01"};
    // Times vary from run to run, so only the line ends are compared; i + 1 skips the header.
    for (std::size_t i = 0; i < tails.size(); ++i)
        EXPECT_TRUE(lines[i + 1].ends_with(tails[i])) << lines[i + 1];
}

TEST(WireLog, EachWriteOfADribbledReplyIsALineAtItsTime)
{
    ScratchFile file("wire.log");
    SimOptions options;
    options.logFile = file.path();
    options.shortFrame = 4;
    options.dribbleMicros = 5000;
    SimulatedDevice device(options);
    SimHost host(device.slavePath());
    ASSERT_EQ(host.ask(0x41, 4).size(), 4U);
    // The host can hold all four bytes before the device has recorded the reply as sent, so the
    // file is read only after that event.
    ASSERT_TRUE(device.log().waitFor(
        [](const auto& events) { return !eventsOf(events, Kind::Sent).empty(); }, kPatience));

    const auto log = wirelog::readWireLog(file.path());
    // One line for the request and four for the reply, a byte each.
    ASSERT_EQ(log.events.size(), 5U);
    // Event 0 is the request, so byte i is due at least i times 5 ms after it: the fourth no
    // sooner than 20 ms. Only lower bounds are checked, since a busy machine may delay any write.
    for (std::size_t i = 1; i < log.events.size(); ++i) {
        EXPECT_EQ(log.events[i].event.bytes.size(), 1U);
        // Each byte waits for its own due time: never sooner than the gap.
        EXPECT_GE(log.events[i].event.time - log.events[0].event.time, i * 5ms);
    }
}

TEST(WireLog, UnwritableFileIsReported)
{
    ScratchFile file("wire.log");
    SimOptions options;
    // The folder "missing" is never made, so the open fails whatever the user's rights, root's
    // included.
    options.logFile = file.path() / "missing" / "wire.log";
    EXPECT_THROW(SimulatedDevice device(options), std::system_error);
}

struct FirstFormatLine
{
    const char* line;
    wirelog::WireLogEvent event;
};

// GoogleTest finds this by argument-dependent lookup and shows the log line as the parameter,
// instead of a dump of the struct's bytes.
void PrintTo(const FirstFormatLine& param, std::ostream* os)
{
    *os << param.line;
}

class LogOfTheFirstFormat : public testing::TestWithParam<FirstFormatLine>
{
};

TEST_P(LogOfTheFirstFormat, ReadsAsTheBytesEachSideSent)
{
    const auto& good = GetParam();
    wirelog::ParseFailure failure;
    const auto event = wirelog::parseFirstFormatLine(good.line, failure);
    ASSERT_TRUE(event);
    EXPECT_EQ(*event, good.event);
}

using FileKind = wirelog::WireLogEvent::Kind;
INSTANTIATE_TEST_SUITE_P(
    WireLog, LogOfTheFirstFormat,
    testing::Values(
        FirstFormatLine{"12.345678 rx 41", {FileKind::HostBytes, 12'345'678us, {0x41}}},
        FirstFormatLine{"0.000001 rx 0d", {FileKind::HostBytes, 1us, {0x0d}}},
        FirstFormatLine{"8132.004710 tx 02 94", {FileKind::DeviceBytes, 8'132'004'710us, {0x94}}},
        FirstFormatLine{"7.000000 tx 41 00ff3f", {FileKind::DeviceBytes, 7s, {0x00, 0xff, 0x3f}}},
        FirstFormatLine{"3.500000 hup", {FileKind::HungUp, 3'500'000us}},
        FirstFormatLine{"9007199254.740991 hup", {FileKind::HungUp, wirelog::kTimeLimit - 1us}}));

class MalformedWireLine : public testing::TestWithParam<const char*>
{
};

TEST_P(MalformedWireLine, IsRefused)
{
    wirelog::ParseFailure failure;
    EXPECT_FALSE(wirelog::parseFirstFormatLine(GetParam(), failure)) << GetParam();
}

INSTANTIATE_TEST_SUITE_P(
    WireLog, MalformedWireLine,
    testing::Values("", "12.345678", "rx 41", "12.34567 rx 41", "12.3456789 rx 41", "12 rx 41",
                    "x.000000 rx 41", "-1.000000 rx 41", "1.000000 rx 4", "1.000000 rx 411",
                    "1.000000 rx 4F", "1.000000 rx 4g", "1.000000 RX 41", "1.000000  rx 41",
                    "1.000000 rx 41 ", "1.000000 rx 41 00", "1.000000 tx 41", "1.000000 tx 41 ",
                    "1.000000 tx 41 0", "1.000000 tx 41 0g", "1.000000 tx 41 00 00",
                    "1.000000 hup 00", "1.000000 up", "9007199254.740992 hup",
                    "9223372036855.000000 hup", "18446744073709551615.999999 rx 41"));

} // namespace
} // namespace pexa::test
