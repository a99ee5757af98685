// SPDX-License-Identifier: MIT
#include "../sim/SimHost.h"

#include "core/RecordingReader.h"
#include "protocol/PollTable.h"
#include "wirelog/WireLogStream.h"

#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace pexa::test {
namespace {

using namespace std::chrono;
using protocol::DeviceValue;

char endingLetter(IoEnding ending)
{
    switch (ending) {
    case IoEnding::Complete:
        return 'C';
    case IoEnding::TimedOut:
        return 'T';
    case IoEnding::HungUp:
        return 'H';
    case IoEnding::Failed:
        return 'F';
    }
    return '?';
}

std::string hex(const std::vector<std::uint8_t>& bytes)
{
    std::string text;
    for (const auto byte : bytes) {
        constexpr std::string_view kDigits = "0123456789abcdef";
        text += kDigits[byte >> 4U];
        text += kDigits[byte & 0x0fU];
    }
    return text;
}

// A piece as a person reading the recording would name it: a poll by its
// frame's length and ending, each register's ending (C, T, H or F), out of
// step or not, and its duration; other traffic by what was sent and how many
// bytes came back; a link event by its kind.
struct Describe
{
    std::string operator()(const HeldPoll& poll) const
    {
        std::string registers;
        for (std::size_t row = 0; row < protocol::kPollTable.size(); ++row)
            registers += endingLetter(poll.registerEnding(row));
        return "poll +" + std::to_string(poll.frame().size()) + endingLetter(poll.frameEnding()) +
               " " + registers + (poll.outOfStep ? " out of step " : " ") +
               std::to_string(poll.duration().count()) + "us";
    }
    std::string operator()(const OtherTraffic& traffic) const
    {
        return (traffic.text ? "text " : "sent ") + hex(traffic.sent) + " +" +
               std::to_string(traffic.received.size());
    }
    std::string operator()(const LinkEvent& event) const
    {
        switch (event.kind) {
        case LinkEvent::Kind::Opened:
            return "open " + event.path;
        case LinkEvent::Kind::HungUp:
            return "hup";
        case LinkEvent::Kind::Closed:
            return "close";
        default:
            return "other event";
        }
    }
};

std::vector<std::string> describe(RecordingReader& reader)
{
    std::vector<std::string> pieces;
    while (auto piece = reader.next())
        pieces.push_back(std::visit(Describe{}, piece->what));
    return pieces;
}

RecordingReader readerOf(std::istream& in, std::size_t indexEvery = 1024)
{
    return {wirelog::WireLogStream(in, "rec.log"), system_clock::time_point{}, indexEvery};
}

const std::string kHeader = "pexa-wire-log 1 monotonic 100.000000\n";

// A whole poll as pexa-sim logs it, from time t, without poll lines.
std::string simPoll(int t, std::size_t frameBytes = protocol::kFrameSize)
{
    std::string text = std::to_string(t) + " host 41\n" + std::to_string(t + 100) + " dev " +
                       std::string(frameBytes * 2, '0') + "\n";
    for (const auto reg : protocol::kPollRegisters) {
        t += 200;
        text +=
            std::to_string(t) + " host " + hex({reg}) + "\n" + std::to_string(t + 10) + " dev 01\n";
    }
    return text;
}

// The lines of simPoll() and the duration a reader gives its poll: from the
// frame's request to the last register's reply.
constexpr std::size_t kSimPollLines = 2 * protocol::kPollReplyCount;
const std::string kSimPollDuration = std::to_string(200 * protocol::kPollRegisters.size() + 10);

// A poll's register endings as Describe gives them: the first row's, then
// one letter for every other row.
std::string endings(char first, char rest)
{
    return first + std::string(protocol::kPollTable.size() - 1, rest);
}

// A short frame, a silent first register and an extra byte from register 5,
// so that the reads after it take the byte before their own.
std::string shortFrameAndSilentRegister()
{
    std::string text = "0 host 41\n100 dev 0000\n";
    int t = 200;
    for (const auto reg : protocol::kPollRegisters) {
        text += std::to_string(t) + " host " + hex({reg}) + "\n";
        if (reg != protocol::kPollRegisters.front())
            text +=
                std::to_string(t + 10) + " dev " + (reg == protocol::kX5 ? "0101" : "01") + "\n";
        t += 100;
    }
    return text;
}

const std::string kWholeSimPoll = "poll +256C " + endings('C', 'C') + " " + kSimPollDuration + "us";
const std::string kWholeRecorderPoll = "poll +256C " + endings('C', 'C') + " 2000us";

struct CutCase
{
    const char* name;
    std::string log; // after the first line
    std::vector<std::string> pieces;
};

void PrintTo(const CutCase& c, std::ostream* os)
{
    *os << c.name;
}

class RecordingCut : public testing::TestWithParam<CutCase>
{
};

TEST_P(RecordingCut, GivesPollsTrafficAndEventsInTheLogsOrder)
{
    std::istringstream in(kHeader + GetParam().log);
    auto reader = readerOf(in);
    EXPECT_EQ(describe(reader), GetParam().pieces);
}

INSTANTIATE_TEST_SUITE_P(
    RecordingReader, RecordingCut,
    testing::Values(
        CutCase{"RecorderPollsWithGetAndSendBetween",
                "0 open 57600 /dev/ttyUSB0\n1000 poll 1\n" + simPoll(1010) +
                    "3000 poll-end 1\n3100 host 00\n3110 dev 50\n3200 host 01\n3210 dev 58\n"
                    "4000 text 68690d\n5000 poll 2\n" +
                    simPoll(5010) + "7000 poll-end 2\n8000 close\n",
                {"open /dev/ttyUSB0", kWholeRecorderPoll, "sent 00 +1", "sent 01 +1",
                 "text 68690d +0", kWholeRecorderPoll, "close"}},
        CutCase{"RecorderPollCutShortIsTraffic",
                "1000 poll 1\n1010 host 41\n1100 dev 0000\n1200 close\n",
                {"sent 41 +2", "close"}},
        CutCase{"RecorderPollThatHungUpInItsFrame",
                "1000 poll 3\n1010 host 41\n1100 dev 0000\n1150 hup\n1300 poll-end 3\n",
                {"poll +2H " + endings('H', 'H') + " 300us", "hup"}},
        CutCase{"SimulatorPolls", simPoll(0) + simPoll(50000), {kWholeSimPoll, kWholeSimPoll}},
        CutCase{"SimulatorFrameRequestWithoutTheTable",
                simPoll(0) + "20000 host 41\n20100 dev 00\n20200 host 00\n20300 dev 50\n" +
                    simPoll(50000),
                {kWholeSimPoll, "sent 41 +1", "sent 00 +1", kWholeSimPoll}},
        CutCase{"SimulatorHangUpInAPoll",
                "0 host 41\n100 dev 00\n200 host 02\n300 hup\n",
                {"sent 41 +1", "sent 02 +0", "hup"}},
        CutCase{"SimulatorShortFrameAndSilentRegister",
                shortFrameAndSilentRegister(),
                {"poll +2T " + endings('T', 'C') + " out of step " +
                 std::to_string(100 * protocol::kPollRegisters.size() + 110) + "us"}},
        CutCase{"BytesUnasked", "0 dev 50\n" + simPoll(1000), {"sent  +1", kWholeSimPoll}}),
    [](const auto& info) { return info.param.name; });

// A writer that was killed leaves its last line cut off: the polls of the
// whole lines before it are read, and the reader says where it stopped.
TEST(RecordingReader, ALogCutOffMidLineGivesThePollsOfItsWholeLines)
{
    std::istringstream in(kHeader + simPoll(0) + simPoll(50000) + "100000 host 4");
    auto reader = readerOf(in);
    EXPECT_EQ(describe(reader), (std::vector<std::string>{kWholeSimPoll, kWholeSimPoll}));
    EXPECT_EQ(reader.log().cutOffLine(), 1 + 2 * kSimPollLines + 1);
}

// A recording made against the real simulator, by a host that polls as pexa
// does, reads Get's registers and sends a text line between polls: each
// poll read back holds what the host was given, decoded as a live poll.
TEST(RecordingReader, CutsASimulatorsLogIntoThePollsTheHostMade)
{
    struct Polled
    {
        std::vector<std::uint8_t> frame;
        std::vector<std::uint8_t> registers;
    };
    ScratchFile log("sim.log");
    std::vector<Polled> polled;
    {
        sim::SimOptions options;
        options.logFile = log.path();
        sim::SimulatedDevice device(options);
        SimHost host(device.slavePath());
        const auto poll = [&] {
            Polled made{host.ask(protocol::kFrameRequest, protocol::kFrameSize), {}};
            for (const auto reg : protocol::kPollRegisters)
                made.registers.push_back(host.ask(reg, 1).at(0));
            polled.push_back(made);
        };
        poll();
        EXPECT_EQ(host.ask(0x00, 1).size(), 1U);
        EXPECT_EQ(host.ask(0x01, 1).size(), 1U);
        poll();
        host.send({'h', 'i', '\r'});
        host.listen();
        poll();
        device.stop();
    }

    RecordingReader reader(wirelog::WireLogStream::open(log.path()), system_clock::time_point{});
    std::vector<std::string> kinds;
    std::vector<HeldPoll> polls;
    while (auto piece = reader.next()) {
        if (const auto* poll = std::get_if<HeldPoll>(&piece->what)) {
            kinds.emplace_back("poll");
            polls.push_back(*poll);
        } else {
            kinds.push_back(std::visit(Describe{}, piece->what));
        }
    }
    EXPECT_EQ(kinds, (std::vector<std::string>{"poll", "sent 00 +1", "sent 01 +1", "poll",
                                               "sent 68 +0", "sent 69 +0", "sent 0d +0", "poll"}));
    ASSERT_EQ(polls.size(), polled.size());
    for (std::size_t i = 0; i < polls.size(); ++i) {
        const auto& held = polls[i];
        const auto& bytes = polled[i].registers;
        EXPECT_EQ(std::vector(held.frame().begin(), held.frame().end()), polled[i].frame);
        EXPECT_EQ(held.frameEnding(), IoEnding::Complete);
        for (std::size_t row = 0; row < protocol::kPollTable.size(); ++row)
            EXPECT_EQ(held.registerEnding(row), IoEnding::Complete) << "row " << row;
        EXPECT_EQ(held.value(DeviceValue::Bit7), (bytes[0] & protocol::kBit7) != 0 ? 1 : 0);
        EXPECT_EQ(held.value(DeviceValue::X3), static_cast<std::int8_t>(bytes[1]));
        EXPECT_EQ(held.value(DeviceValue::X5), bytes[3]);
        EXPECT_EQ(held.value(DeviceValue::Z), bytes[5] + 256 * bytes[6]);
        EXPECT_GT(held.duration(), 0us);
        if (i > 0) {
            EXPECT_GT(held.started(), polls[i - 1].started());
        }
    }
}

// Every few polls the reader notes where a poll starts, so that a reader of
// the file can go straight to any poll: the poll read after a seek is the
// one read in order.
TEST(RecordingReader, SeeksToAnIndexedPollAndReadsOnFromThere)
{
    std::string text = kHeader;
    for (int i = 0; i < 7; ++i)
        text += simPoll(i * 50000) + std::to_string(i * 50000 + 20000) + " host 00\n" +
                std::to_string(i * 50000 + 20100) + " dev 50\n";
    std::istringstream in(text);
    auto reader = readerOf(in, 3);
    std::vector<std::int64_t> starts;
    while (auto piece = reader.next()) {
        if (const auto* poll = std::get_if<HeldPoll>(&piece->what))
            starts.push_back(poll->startedUs);
    }
    ASSERT_EQ(starts.size(), 7U);
    ASSERT_EQ(reader.index().size(), 3U);
    EXPECT_EQ(reader.index()[1].poll, 3U);
    EXPECT_EQ(reader.index()[2].poll, 6U);

    reader.seek(reader.index()[1]);
    const auto piece = reader.next();
    ASSERT_TRUE(piece && std::holds_alternative<HeldPoll>(piece->what));
    EXPECT_EQ(std::get<HeldPoll>(piece->what).startedUs, starts[3]);
    EXPECT_EQ(piece->line, 2 + 3 * (kSimPollLines + 2)) << "the line counts go on from the entry";
    EXPECT_EQ(reader.pollsRead(), 4U);
}

} // namespace
} // namespace pexa::test
