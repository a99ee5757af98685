// SPDX-License-Identifier: MIT
#include "wirelog/WireLogFormat.h"
#include "support/Scratch.h"
#include "wirelog/WireLogFile.h"
#include "wirelog/WireLogReader.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace pexa::wirelog {

// Checks the wire log's text format in both directions: single events to lines and back, whole
// files written and read again, and the errors for text that is no valid log. Small builders make
// the events, and the parameterized cases pair them with their exact text. Files go through
// WireLogFile and readWireLog, while hand-written text goes through a string stream under a fixed
// name, so that whole messages can be compared.
void PrintTo(const WireLogEvent& event, std::ostream* os)
{
    *os << formatLine(event);
}

} // namespace pexa::wirelog

namespace pexa::test {
namespace {

using namespace std::chrono_literals;
using wirelog::WireLogEvent;
using Kind = WireLogEvent::Kind;

WireLogEvent event(Kind kind, std::chrono::microseconds time)
{
    // Fields that a kind does not use keep their defaults, so events can be compared as a whole
    // after reading back.
    WireLogEvent e;
    e.kind = kind;
    e.time = time;
    return e;
}

WireLogEvent bytes(Kind kind, std::chrono::microseconds time, std::vector<std::uint8_t> data)
{
    auto e = event(kind, time);
    e.bytes = std::move(data);
    return e;
}

WireLogEvent opened(std::string path, std::uint32_t speed)
{
    auto e = event(Kind::Opened, 12us);
    e.path = std::move(path);
    e.speed = speed;
    return e;
}

WireLogEvent settingsFound(std::vector<std::uint8_t> controlCharacters)
{
    auto e = event(Kind::SettingsFound, 40us);
    // The first four values are written in hex (0x500 as "500"), the two speeds in decimal, and
    // the control characters as one run of hex digits.
    e.settings = {0x500, 0x5, 0xcbd, 0x8a3b, 9600, 38400, std::move(controlCharacters)};
    return e;
}

WireLogEvent poll(Kind kind, std::uint64_t number)
{
    // One hour, which is written as 3600000000 and so does not fit in 32 bits.
    auto e = event(kind, 3'600'000'000us);
    e.poll = number;
    return e;
}

struct LineCase
{
    WireLogEvent event;
    const char* line;
};

void PrintTo(const LineCase& c, std::ostream* os)
{
    *os << c.line;
}

class WireLogLine : public testing::TestWithParam<LineCase>
{
};

TEST_P(WireLogLine, IsWrittenAsDocumentedAndReadsBack)
{
    const auto& [expected, text] = GetParam();
    EXPECT_EQ(wirelog::formatLine(expected), text);
    wirelog::ParseFailure failure;
    const auto parsed = wirelog::parseLine(text, failure);
    ASSERT_TRUE(parsed) << failure.reason;
    EXPECT_EQ(*parsed, expected);
}

// A path is escaped so that it stays one word on one line: the space becomes %20, the percent sign
// %25 and the newline %0a. An empty list of control characters is written as "-", which keeps the
// number of fields the same.
INSTANTIATE_TEST_SUITE_P(
    WireLog, WireLogLine,
    testing::Values(LineCase{opened("/dev/ttyUSB0", 57600), "12 open 57600 /dev/ttyUSB0"},
                    LineCase{opened("/tmp/my dev%1\n", 9600), "12 open 9600 /tmp/my%20dev%251%0a"},
                    LineCase{settingsFound({0x03, 0x1c, 0x7f}),
                             "40 settings 500 5 cbd 8a3b 9600 38400 031c7f"},
                    LineCase{settingsFound({}), "40 settings 500 5 cbd 8a3b 9600 38400 -"},
                    LineCase{bytes(Kind::HostBytes, 0us, {0x41}), "0 host 41"},
                    LineCase{bytes(Kind::DeviceBytes, 118us, {0x00, 0xff, 0x3f}), "118 dev 00ff3f"},
                    LineCase{bytes(Kind::TextLine, 7us, {'a', 't', 'i', '\r'}), "7 text 6174690d"},
                    LineCase{poll(Kind::PollStarted, 0), "3600000000 poll 0"},
                    LineCase{poll(Kind::PollEnded, 71999), "3600000000 poll-end 71999"},
                    LineCase{event(Kind::HungUp, 5us), "5 hup"},
                    LineCase{event(Kind::Closed, 6us), "6 close"}));

TEST(WireLog, AFileWrittenInBatchesReadsBackWithItsStartAndLineNumbers)
{
    ScratchFile file("wire.log");
    const auto start = std::chrono::steady_clock::time_point(8132'004'511us);
    auto pollEnded = poll(Kind::PollEnded, 1);
    pollEnded.time = 3'600'000'350us;
    const std::vector<WireLogEvent> events = {opened("/dev/ttyUSB0", 57600),
                                              settingsFound({1, 2}),
                                              poll(Kind::PollStarted, 1),
                                              bytes(Kind::HostBytes, 3'600'000'100us, {0x41}),
                                              bytes(Kind::DeviceBytes, 3'600'000'300us, {1, 2, 3}),
                                              pollEnded,
                                              event(Kind::Closed, 3'600'000'400us)};
    std::uint64_t size = 0;
    {
        auto log = wirelog::WireLogFile::create(file.path(), start);
        ASSERT_TRUE(log.succeeded()) << log.error().what();
        std::string batch;
        for (const auto& e : events)
            wirelog::appendLine(batch, e);
        ASSERT_TRUE(log.value().append(batch).succeeded());
        size = log.value().size();
    }
    EXPECT_EQ(std::filesystem::file_size(file.path()), size);

    const auto contents = wirelog::readWireLog(file.path());
    EXPECT_EQ(contents.start, 8132'004'511us);
    EXPECT_FALSE(contents.firstFormat);
    EXPECT_FALSE(contents.cutOffLine);
    ASSERT_EQ(contents.events.size(), events.size());
    for (std::size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(contents.events[i].event, events[i]);
        EXPECT_EQ(contents.events[i].line, i + 2);
    }
}

TEST(WireLog, AFileThatTakesNoMoreIsReportedWithTheSystemsReason)
{
    const auto log = wirelog::WireLogFile::create("/dev/full", std::chrono::steady_clock::now());
    ASSERT_FALSE(log.succeeded()) << "/dev/full took the first line";
    const std::system_error& error = log.error();
    EXPECT_EQ(error.code(), std::errc::no_space_on_device);
    EXPECT_NE(std::string(error.what()).find("/dev/full"), std::string::npos) << error.what();
}

wirelog::WireLogContents readText(const std::string& text)
{
    std::istringstream in(text);
    return wirelog::readWireLog(in, "rec.log");
}

TEST(WireLog, ALogOfTheSimulatorsFirstFormatReadsFromItsFirstLine)
{
    const auto contents =
        readText("8132.004511 rx 41\n8132.004630 tx 41 0001\n8132.004702 rx 02\n8132.005702 hup\n");
    EXPECT_TRUE(contents.firstFormat);
    // This format has no header and gives absolute seconds, so the first line's time becomes the
    // start and the events count from it: 8132.004630 less 8132.004511 is 119 us.
    EXPECT_EQ(contents.start, 8132'004'511us);
    const std::vector<WireLogEvent> expected = {
        bytes(Kind::HostBytes, 0us, {0x41}), bytes(Kind::DeviceBytes, 119us, {0, 1}),
        bytes(Kind::HostBytes, 191us, {0x02}), event(Kind::HungUp, 1191us)};
    ASSERT_EQ(contents.events.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(contents.events[i].event, expected[i]);
        EXPECT_EQ(contents.events[i].line, i + 1);
    }
}

TEST(WireLog, ALogCutOffMidLineKeepsItsWholeLines)
{
    for (const char* header : {"pexa-wire-log 1 monotonic 5.000000\n", ""}) {
        // An empty header stands for the first format. Both variants hold two whole events, so the
        // cut-off line is the third without a header and the fourth with one.
        const bool firstFormat = *header == '\0';
        const std::string whole =
            firstFormat ? "5.000000 rx 00\n5.000100 tx 00 50\n" : "0 host 00\n100 dev 50\n";
        const auto contents = readText(header + whole + (firstFormat ? "5.0002" : "200 ho"));
        EXPECT_EQ(contents.events.size(), 2U) << header;
        EXPECT_EQ(contents.cutOffLine, firstFormat ? 3U : 4U) << header;
    }
}

// What a writer makes of an event too long for one line: lines under the
// documented cap (16384 bytes), each at the event's time, that read back as
// the event's bytes; a path no file can have is cut where PATH_MAX ends.
struct LongEventCase
{
    const char* name;
    WireLogEvent event;
    std::size_t lines;
    WireLogEvent readBack; // the events read, put together
};

void PrintTo(const LongEventCase& c, std::ostream* os)
{
    *os << c.name;
}

class LongEvent : public testing::TestWithParam<LongEventCase>
{
};

TEST_P(LongEvent, TakesLinesUnderTheCapThatReadBackAsIt)
{
    std::string text = "pexa-wire-log 1 monotonic 5.000000\n";
    wirelog::appendLine(text, GetParam().event);
    std::istringstream lines(text);
    std::size_t count = 0;
    for (std::string line; std::getline(lines, line); ++count)
        EXPECT_LE(line.size(), 16384U) << "line " << count + 1;
    EXPECT_EQ(count, GetParam().lines + 1);

    const auto contents = readText(text);
    ASSERT_EQ(contents.events.size(), GetParam().lines);
    auto joined = contents.events.front().event;
    for (std::size_t i = 1; i < contents.events.size(); ++i) {
        const auto& more = contents.events[i].event;
        EXPECT_EQ(more.time, joined.time);
        joined.bytes.insert(joined.bytes.end(), more.bytes.begin(), more.bytes.end());
    }
    EXPECT_EQ(joined, GetParam().readBack);
}

WireLogEvent counting(Kind kind, std::size_t count)
{
    std::vector<std::uint8_t> data(count);
    for (std::size_t i = 0; i < count; ++i)
        data[i] = static_cast<std::uint8_t>(i);
    return bytes(kind, 3'600'000'000us, std::move(data));
}

INSTANTIATE_TEST_SUITE_P(
    WireLog, LongEvent,
    testing::Values(LongEventCase{"FrameOfBytes", counting(Kind::DeviceBytes, 256), 1,
                                  counting(Kind::DeviceBytes, 256)},
                    LongEventCase{"LongestOnOneLine", counting(Kind::TextLine, 4096), 1,
                                  counting(Kind::TextLine, 4096)},
                    LongEventCase{"LongWrite", counting(Kind::HostBytes, 10000), 3,
                                  counting(Kind::HostBytes, 10000)},
                    LongEventCase{"LongRead", counting(Kind::DeviceBytes, 8193), 3,
                                  counting(Kind::DeviceBytes, 8193)},
                    LongEventCase{"PathPastPathMax", opened(std::string(6000, ' '), 9600), 1,
                                  opened(std::string(4096, ' '), 9600)}),
    [](const auto& info) { return info.param.name; });

struct BadLog
{
    const char* name;
    std::string text;
    std::string error; // the whole message
};

void PrintTo(const BadLog& c, std::ostream* os)
{
    *os << c.name;
}

class BadWireLog : public testing::TestWithParam<BadLog>
{
};

TEST_P(BadWireLog, IsRefusedNamingTheFileAndTheLine)
{
    try {
        // A text that is wrongly accepted goes on to FAIL; an exception of another type leaves the
        // test and fails it too.
        readText(GetParam().text);
        FAIL() << "read as a wire log";
    } catch (const wirelog::WireLogReadError& error) {
        EXPECT_EQ(std::string(error.what()), GetParam().error);
        EXPECT_EQ(error.file(), "rec.log");
    }
}

const std::string kHeader = "pexa-wire-log 1 monotonic 5.000000\n";

INSTANTIATE_TEST_SUITE_P(
    WireLog, BadWireLog,
    testing::Values(
        BadLog{"Empty", "", "rec.log:1: empty: not a wire log"},
        BadLog{"NotALog", "hello\n",
               "rec.log:1: not a wire log (the first line should start with \"pexa-wire-log\")"},
        BadLog{"NoVersion", "pexa-wire-log\n", "rec.log:1: malformed first line (no version)"},
        BadLog{"UnknownVersion", "pexa-wire-log 2 anything\n0 host 41\n",
               "rec.log:1: unknown version 2 (this reader knows 1)"},
        BadLog{"NoStart", "pexa-wire-log 1\n",
               "rec.log:1: malformed first line (expected \"monotonic <seconds>\" after the "
               "version)"},
        BadLog{"HeaderCutOff", "pexa-wire-log 1 mono", "rec.log:1: cut off in its first line"},
        BadLog{"BadTime", kHeader + "0 host 41\n-5 dev 00\n", "rec.log:3: malformed time '-5'"},
        BadLog{"UnknownEvent", kHeader + "0 hots 41\n", "rec.log:2: unknown event 'hots'"},
        BadLog{"OddHex", kHeader + "0 host 4\n", "rec.log:2: malformed host line"},
        BadLog{"NoBytes", kHeader + "0 dev\n", "rec.log:2: malformed dev line"},
        BadLog{"UpperCaseHex", kHeader + "0 dev 4F\n", "rec.log:2: malformed dev line"},
        BadLog{"HupWithBytes", kHeader + "0 hup 00\n", "rec.log:2: malformed hup line"},
        BadLog{"OpenWithoutPath", kHeader + "0 open 9600\n", "rec.log:2: malformed open line"},
        BadLog{"BadEscape", kHeader + "0 open 9600 /dev/a%2\n", "rec.log:2: malformed open line"},
        BadLog{"ShortSettings", kHeader + "0 settings 1 2 3 4 9600 -\n",
               "rec.log:2: malformed settings line"},
        BadLog{"EmptyLine", kHeader + "0 host 41\n\n1 dev 00\n",
               "rec.log:3: malformed line (expected \"<microseconds> <event> ...\")"},
        BadLog{"FirstFormatThenNew", "1.000000 rx 41\n5 host 41\n",
               "rec.log:2: malformed line in a log of pexa-sim's first format"},
        BadLog{"StartPastTheClock", "pexa-wire-log 1 monotonic 9223372036855.000000\n",
               "rec.log:1: start '9223372036855.000000' out of range (below "
               "9007199254740992 us)"},
        BadLog{"StartAtTheLimit", "pexa-wire-log 1 monotonic 9007199254.740992\n",
               "rec.log:1: start '9007199254.740992' out of range (below 9007199254740992 us)"},
        BadLog{"TimeAtTheLimit", kHeader + "0 host 41\n9007199254740992 dev 00\n",
               "rec.log:3: time '9007199254740992' out of range (below 9007199254740992 us)"},
        BadLog{"DelayPastTheClock", kHeader + "0 host 41\n9223372036854776 dev 00\n",
               "rec.log:3: time '9223372036854776' out of range (below 9007199254740992 us)"},
        BadLog{"ReplyBeforeItsRequest", kHeader + "9000000000000 host 41\n0 dev 00\n",
               "rec.log:3: time goes back (0 us, after 9000000000000 us on line 2)"},
        BadLog{"FirstFormatPastTheClock", "9223372036855.000000 hup\n",
               "rec.log:1: time '9223372036855.000000' out of range (below "
               "9007199254740992 us)"},
        BadLog{"FirstFormatGoingBack", "5.000000 rx 41\n6.000000 tx 41 00\n4.000000 hup\n",
               "rec.log:3: time goes back (before the first line's)"},
        BadLog{"FirstFormatReplyBeforeItsRequest",
               "5.000000 rx 41\n9.000000 rx 42\n6.000000 tx 42 00\n",
               "rec.log:3: time goes back (1000000 us, after 4000000 us on line 2)"}),
    [](const auto& info) { return info.param.name; });

TEST(WireLog, AFileThatCannotBeReadIsNamedWithTheSystemsReason)
{
    ScratchFile missing("missing.log");
    // The inner catch checks the message and throws the error on, so that EXPECT_THROW can check
    // its type. Without that second throw the macro would see no exception and fail, as it does
    // when the read succeeds.
    EXPECT_THROW(
        {
            try {
                wirelog::readWireLog(missing.path());
            } catch (const wirelog::WireLogReadError& error) {
                EXPECT_EQ(std::string(error.what()),
                          missing.path().string() +
                              ": cannot read the wire log: No such file or directory");
                throw;
            }
        },
        wirelog::WireLogReadError);
}

} // namespace
} // namespace pexa::test
