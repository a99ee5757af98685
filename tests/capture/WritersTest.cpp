// SPDX-License-Identifier: MIT
// What each poll becomes: its JSON line (checked against the shipped
// schema), its CSV row, its PNG picture, and the run's summary and JUnit
// report.
#include "CaptureFixtures.h"
#include "capture/CsvRows.h"
#include "capture/FrameFolder.h"
#include "capture/JsonLines.h"
#include "capture/JsonText.h"
#include "capture/JunitReport.h"
#include "platform/CommandLine.h"
#include "protocol/PollTable.h"
#include "support/HostileNames.h"
#include "support/Scratch.h"
#include "view/FrameImage.h"

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <map>

using namespace pexa;
using namespace pexa::capture;
using namespace pexa::test;

namespace {

// Checks the framing before the content: the first newline found must be the last character, so
// the object takes exactly one line. The line must not be empty, since back() reads its last
// character. Text that doesn't parse to an object comes back as an empty one, and the caller's own
// checks then fail too.
QJsonObject parsed(const std::string& line)
{
    EXPECT_EQ(line.back(), '\n');
    EXPECT_EQ(line.find('\n'), line.size() - 1) << "one line per object";
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(line), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << line;
    return document.object();
}

// Gives the samples the type of PollRecord's frame, so one comparison covers their number, order
// and values.
std::vector<std::uint8_t> bytesOf(const QJsonArray& array)
{
    std::vector<std::uint8_t> bytes;
    for (const auto& value : array)
        bytes.push_back(static_cast<std::uint8_t>(value.toInt(-1)));
    return bytes;
}

// Shared by the whole file, so times can be written out by hand: a poll at start() has time_us 0
// and a wall time of 03:14:27.000000.
const RunClock kClock = knownRunClock();

TEST(PollLineTest, HoldsTheWholeFrameAndEachRegisterInWireOrder)
{
    const PollRecord record = answeredPoll(kClock.start() + 1234567us, 3);
    const QJsonObject poll = parsed(pollLine(42, record, kClock));

    EXPECT_EQ(poll["type"].toString(), "poll");
    EXPECT_EQ(poll["sequence"].toInt(), 42);
    EXPECT_EQ(poll["time_us"].toInteger(), 1234567);
    EXPECT_EQ(poll["wall_time"].toString(), "2026-12-26T03:14:28.234567Z");
    EXPECT_EQ(poll["duration_us"].toInteger(), 12000);
    EXPECT_EQ(poll["frame"]["length"].toInt(), 256);
    EXPECT_EQ(bytesOf(poll["frame"]["samples"].toArray()), record.frame);
    // answeredPoll() gives the table's rows 0x10, 0x11 and on.
    std::map<QString, int> registers;
    for (std::size_t row = 0; row < protocol::kPollTable.size(); ++row)
        registers[QString::number(protocol::kPollTable[row].reg)] = static_cast<int>(0x10 + row);
    const QJsonObject values = poll["registers"].toObject();
    EXPECT_EQ(values.size(), std::ssize(protocol::kPollTable));
    for (const auto& [reg, value] : registers)
        EXPECT_EQ(values[reg].toInt(-1), value) << reg.toStdString();
    const QJsonObject endings = poll["endings"].toObject();
    EXPECT_EQ(endings.size(), std::ssize(protocol::kPollTable) + 1);
    EXPECT_EQ(endings["frame"].toString(), "complete");
    for (const auto& entry : registers)
        EXPECT_EQ(endings[entry.first].toString(), "complete");
    EXPECT_FALSE(poll["out_of_step"].toBool(true));
}

TEST(PollLineTest, AShortFrameKeepsItsLengthAndBytesAndASilentRegisterIsNull)
{
    PollRecord record = answeredPoll(kClock.start());
    record.duration = 1500ms;
    record.frame = {0x41, 0x00, 0xff};
    record.frameEnding = IoEnding::TimedOut;
    record.registers[1].value.reset();
    record.registers[1].ending = IoEnding::TimedOut;
    record.registers[5].value.reset();
    record.registers[5].ending = IoEnding::HungUp;
    record.registers[6].value.reset();
    record.registers[6].ending = IoEnding::Failed;
    record.outOfStep = true;
    // Each register in the table's order, the others as answeredPoll() gave
    // them (0x10 and on).
    std::string values;
    std::string endings;
    const std::map<std::size_t, std::string> notComplete{
        {1, "timed out"}, {5, "hung up"}, {6, "failed"}};
    for (std::size_t row = 0; row < protocol::kPollTable.size(); ++row) {
        const std::string key = '"' + std::to_string(protocol::kPollTable[row].reg) + "\":";
        const auto ending = notComplete.find(row);
        const bool complete = ending == notComplete.end();
        values += (row > 0 ? "," : "") + key + (complete ? std::to_string(0x10 + row) : "null");
        endings += ',' + key + '"' + (complete ? "complete" : ending->second) + '"';
    }
    // One key order, always: scripts may grep as well as parse.
    EXPECT_EQ(pollLine(1, record, kClock),
              "{\"type\":\"poll\",\"sequence\":1,\"time_us\":0,"
              "\"wall_time\":\"2026-12-26T03:14:27.000000Z\",\"duration_us\":1500000,"
              "\"frame\":{\"length\":3,\"samples\":[65,0,255]},"
              "\"registers\":{" +
                  values + "},\"endings\":{\"frame\":\"timed out\"" + endings +
                  "},\"out_of_step\":true}\n");
}

TEST(GetLineTest, HoldsRegistersZeroAndOne)
{
    // 0x50 is written as 80, the unanswered register as null, and the 5 us are padded to six
    // digits in the wall time. The newline stands in a literal of its own because a raw string
    // would keep the backslash and the n.
    EXPECT_EQ(getLine({0x50, std::nullopt}, kClock.start() + 5us, kClock),
              R"({"type":"get","time_us":5,"wall_time":"2026-12-26T03:14:27.000005Z",)"
              R"("registers":{"0":80,"1":null}})"
              "\n");
}

// The six counts all differ, so a writer that mixes up two fields is caught. Whole and short
// frames add up to the polls, and the fourth decimal of seconds is there to be rounded off.
RunFigures someFigures()
{
    return {.polls = 200,
            .wholeFrames = 197,
            .shortFrames = 3,
            .timedOutReads = 2,
            .lostReads = 1,
            .outOfStepPolls = 4,
            .seconds = 10.0134,
            .pollsPerSecond = 19.975,
            .p50 = 41250us,
            .p99 = 1043000us,
            .wireTime = {.p50 = 47049us, .p99 = 47049us},
            .waitTime = {.p50 = 9000us, .p99 = 131200us}};
}

TEST(SummaryLineTest, HoldsTheFiguresEachCheckAndTheVerdict)
{
    const std::vector<CheckResult> checks{
        {.name = "min-rate", .limit = 18, .measured = 19.975, .held = true},
        {.name = "max-short", .limit = 0, .measured = 3, .held = false}};
    const QJsonObject summary =
        parsed(summaryLine(someFigures(), checks, DeviceOutcome::Held, ExitStatus::CheckFailed));
    EXPECT_EQ(summary["type"].toString(), "summary");
    EXPECT_EQ(summary["polls"].toInt(), 200);
    EXPECT_EQ(summary["whole_frames"].toInt(), 197);
    EXPECT_EQ(summary["short_frames"].toInt(), 3);
    EXPECT_EQ(summary["timed_out_reads"].toInt(), 2);
    EXPECT_EQ(summary["lost_reads"].toInt(), 1);
    EXPECT_EQ(summary["out_of_step_polls"].toInt(), 4);
    // 10.0134 is written to three decimals. EXPECT_DOUBLE_EQ allows only a few units in the last
    // place, so the unrounded value would fail.
    EXPECT_DOUBLE_EQ(summary["seconds"].toDouble(), 10.013);
    EXPECT_DOUBLE_EQ(summary["polls_per_second"].toDouble(), 19.975);
    EXPECT_EQ(summary["poll_time_us"]["p50"].toInt(), 41250);
    EXPECT_EQ(summary["poll_time_us"]["p99"].toInt(), 1043000);
    EXPECT_EQ(summary["wire_time_us"]["p50"].toInt(), 47049);
    EXPECT_EQ(summary["wire_time_us"]["p99"].toInt(), 47049);
    EXPECT_EQ(summary["wait_time_us"]["p50"].toInt(), 9000);
    EXPECT_EQ(summary["wait_time_us"]["p99"].toInt(), 131200);
    const QJsonArray made = summary["checks"].toArray();
    ASSERT_EQ(made.size(), 2);
    EXPECT_EQ(made[1]["name"].toString(), "max-short");
    EXPECT_EQ(made[1]["limit"].toDouble(), 0);
    EXPECT_EQ(made[1]["measured"].toDouble(), 3);
    // Each default is the opposite of what is expected, here and for the check that held, so a
    // missing key fails both ways.
    EXPECT_FALSE(made[1]["held"].toBool(true));
    EXPECT_TRUE(made[0]["held"].toBool(false));
    EXPECT_EQ(summary["device"].toString(), "held");
    EXPECT_EQ(summary["verdict"].toString(), "fail");
    EXPECT_EQ(summary["exit_status"].toInt(), 1);

    const QJsonObject passed =
        parsed(summaryLine(someFigures(), {}, DeviceOutcome::Held, ExitStatus::ChecksHeld));
    EXPECT_EQ(passed["verdict"].toString(), "pass");
    // Default figures have no percentiles. They must be written as null and not left out: isNull()
    // is false for a missing key, so the checks below need the keys to be there.
    const QJsonObject lost = parsed(
        summaryLine(RunFigures{}, {}, DeviceOutcome::NotOpened, ExitStatus::DeviceNotOpened));
    EXPECT_EQ(lost["device"].toString(), "not opened");
    EXPECT_EQ(lost["verdict"].toString(), "fail");
    EXPECT_TRUE(lost["poll_time_us"]["p50"].isNull());
    EXPECT_TRUE(lost["wire_time_us"]["p50"].isNull());
    EXPECT_TRUE(lost["wait_time_us"]["p99"].isNull());
}

TEST(SchemaTest, EveryKindOfLineTheWritersMakeIsValid)
{
    std::string lines;
    std::uint64_t sequence = 0;
    for (const IoEnding ending :
         {IoEnding::Complete, IoEnding::TimedOut, IoEnding::HungUp, IoEnding::Failed}) {
        PollRecord record = answeredPoll(kClock.start() + sequence * 50ms, 200);
        if (ending != IoEnding::Complete) {
            record.frame.resize(sequence * 60);
            record.frameEnding = ending;
            for (RegisterReading& reading : record.registers) {
                reading.value.reset();
                reading.ending = ending;
            }
        }
        lines += pollLine(++sequence, record, kClock);
    }
    // Two lines, so that each of the two registers is null once and a number once.
    lines += getLine({0x50, std::nullopt}, kClock.start(), kClock);
    lines += getLine({std::nullopt, 0x01}, kClock.start() + 1ms, kClock);
    const std::vector<CheckResult> checks{
        {.name = "min-rate", .limit = 18.5, .measured = 19.975, .held = true},
        {.name = "max-short", .limit = 0, .measured = 3, .held = false},
        {.name = "max-timeouts", .limit = 1, .measured = 2, .held = false},
        {.name = "max-lost", .limit = 0, .measured = 0, .held = true}};
    // The three summaries cover each device outcome these tests use, with checks and without, and
    // with percentiles both set and null.
    lines += summaryLine(someFigures(), checks, DeviceOutcome::Held, ExitStatus::CheckFailed);
    lines += summaryLine(RunFigures{}, {}, DeviceOutcome::NotOpened, ExitStatus::DeviceNotOpened);
    lines += summaryLine(someFigures(), {}, DeviceOutcome::Lost, ExitStatus::DeviceLost);
    EXPECT_EQ(schemaErrors(lines), "");
}

TEST(SchemaTest, RejectsLinesThatBreakIt)
{
    // The schema is no rubber stamp: each of these is a fault a writer could make.
    const std::string good = pollLine(1, answeredPoll(kClock.start()), kClock);
    // Makes one fault in a good line by replacing the first match. The expectation matters: if the
    // writer's text changed and a pattern no longer matched, no fault would have been made.
    const auto broken = [&](const std::string& from, const std::string& to) {
        std::string line = good;
        const auto at = line.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return line.replace(at, from.size(), to);
    };
    // In turn: a register value past one byte, a register left out, an ending that isn't one of
    // the words, a 257th sample, register 1 in the place of 2, a sequence starting at 0, a wall
    // time without its Z, and a number where a boolean belongs.
    for (const std::string& line :
         {broken(R"("2":16)", R"("2":256)"), broken(R"("3":17,)", ""),
          broken(R"("frame":"complete")", R"("frame":"timeout")"),
          broken(R"("samples":[0,)", R"("samples":[0,0,)"), broken(R"("2":16)", R"("1":16)"),
          broken(R"("sequence":1)", R"("sequence":0)"), broken(R"(Z")", R"(")"),
          broken(R"("out_of_step":false)", R"("out_of_step":0)")}) {
        EXPECT_NE(schemaErrors(line), "") << line;
    }
    EXPECT_NE(schemaErrors(R"({"type":"summary","polls":3})"
                           "\n"),
              "");
    std::string summary =
        summaryLine(someFigures(), {}, DeviceOutcome::Held, ExitStatus::ChecksHeld);
    // Shown to be valid first, so the error below can come only from the change.
    EXPECT_EQ(schemaErrors(summary), "");
    // 10 is the length of "p50":9000 with its quotes. In someFigures() only the wait time has that
    // value, so the poll and wire times stay as they were.
    EXPECT_NE(schemaErrors(summary.replace(summary.find(R"("p50":9000)"), 10, R"("p50":-1)")), "")
        << "a wait is no negative time";
    EXPECT_NE(schemaErrors(""), "") << "no lines at all is no valid output";
}

struct StringCase
{
    const char* name;
    std::string text;
    std::string literal;
};

void PrintTo(const StringCase& c, std::ostream* os)
{
    *os << c.name;
}

class JsonStringTest : public testing::TestWithParam<StringCase>
{
};

// A reader's JSON parser takes UTF-8 only; one bad byte would lose the line.
TEST_P(JsonStringTest, IsValidUtf8ThatAJsonParserReadsBack)
{
    const std::string literal = jsonString(GetParam().text);
    EXPECT_EQ(literal, GetParam().literal);
    const QJsonObject object = parsed("{\"s\":" + literal + "}\n");
    EXPECT_TRUE(object.value("s").isString()) << literal;
}

INSTANTIATE_TEST_SUITE_P(
    JsonText, JsonStringTest,
    testing::Values(
        StringCase{"Ascii", "max-short", "\"max-short\""},
        StringCase{"Escapes", "a\"b\\c\n\x01", "\"a\\\"b\\\\c\\n\\u0001\""},
        StringCase{"Utf8Kept", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
                   "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\""},
        StringCase{"LeadingByteOrderMark", "\xef\xbb\xbfx\xc3\xa9", "\"\xef\xbb\xbfx\xc3\xa9\""},
        StringCase{"StrayByte", "tty\xff", "\"tty\xef\xbf\xbd\""},
        StringCase{"CutShort", "a\xe2\x82", "\"a\xef\xbf\xbd\xef\xbf\xbd\""},
        StringCase{"Overlong", "\xc0\xaf", "\"\xef\xbf\xbd\xef\xbf\xbd\""},
        StringCase{"Surrogate", "\xed\xa0\x80", "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\""}),
    [](const auto& info) { return info.param.name; });

TEST(CsvTest, HasOneRowPerPollOfTimeRegistersAndSamples)
{
    const std::string header = csvHeader();
    ASSERT_EQ(header.back(), '\n');
    std::string columns = "sequence,time_us,frame_length,";
    std::string values; // answeredPoll()'s, 0x10 and on, after the first row's
    for (std::size_t row = 0; row < protocol::kPollTable.size(); ++row) {
        columns += "reg" + std::to_string(protocol::kPollTable[row].reg) + ',';
        if (row > 0)
            values += ',' + std::to_string(0x10 + row);
    }
    EXPECT_EQ(header.rfind(columns + "s0,s1,", 0), 0U);
    EXPECT_EQ(std::count(header.begin(), header.end(), ','),
              3 + std::ssize(protocol::kPollTable) + 256 - 1);
    EXPECT_TRUE(header.ends_with(",s255\n"));

    const PollRecord whole = answeredPoll(kClock.start() + 50ms, 1);
    std::string expected = "3,50000,256,16" + values;
    for (const std::uint8_t sample : whole.frame)
        expected += ',' + std::to_string(sample);
    EXPECT_EQ(csvRow(3, whole, kClock), expected + '\n');

    PollRecord shortOne = whole;
    shortOne.frame.resize(200);
    shortOne.registers[0].value.reset();
    EXPECT_EQ(csvRow(4, shortOne, kClock), "4,50000,200," + values + std::string(256, ',') + '\n');
}

TEST(FrameFolderTest, WritesEachFrameAsTheSaveFramePicture)
{
    const ScratchFolder scratch;
    const QString folder = QString::fromStdString(scratch / "frames");
    FrameFolder frames;
    const auto opened = frames.open(folder); // made when missing
    ASSERT_TRUE(opened.succeeded()) << opened.error().toStdString();
    const PollRecord record = answeredPoll(kClock.start(), 9);
    const auto saved = frames.save(7, record.frame);
    ASSERT_TRUE(saved.succeeded()) << saved.error().toStdString();

    const QString file = folder + "/frame-000007.png";
    EXPECT_EQ(frames.fileFor(7), file);
    QFile png(file);
    ASSERT_TRUE(png.open(QIODevice::ReadOnly));
    const QByteArray bytes = png.readAll();
    EXPECT_EQ(bytes, frame_image::png(frame_image::picture(record.frame, {})));
    const QImage picture = QImage::fromData(bytes, "PNG");
    ASSERT_EQ(picture.size(), QSize(16, 16));
    EXPECT_EQ(picture.format(), QImage::Format_Grayscale8);
    // Sample n in column n / 16, row n % 16 counted from the bottom.
    for (const int n : {0, 1, 15, 16, 100, 255})
        EXPECT_EQ(qGray(picture.pixel(n / 16, 15 - n % 16)),
                  record.frame[static_cast<std::size_t>(n)])
            << "sample " << n;
}

struct ReportCase
{
    QString name;
    QString failure; // empty: passed
};

struct ReadReport
{
    QString suite;
    // The two totals are what the report claims in its attributes; cases is what it really lists,
    // so a test can hold one against the other.
    int tests = 0;
    int failures = 0;
    std::vector<ReportCase> cases;
};

ReadReport readReport(const QByteArray& report)
{
    ReadReport read;
    QXmlStreamReader xml(report);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("testsuite")) {
            read.suite = xml.attributes().value("name").toString();
            read.tests = xml.attributes().value("tests").toInt();
            read.failures = xml.attributes().value("failures").toInt();
        } else if (xml.name() == QLatin1String("testcase")) {
            read.cases.push_back({xml.attributes().value("name").toString(), {}});
        } else if (xml.name() == QLatin1String("failure")) {
            read.cases.back().failure = xml.attributes().value("message").toString();
        }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return read;
}

TEST(JunitReportTest, HasATestCasePerCheckAndAFailureForEachThatFailed)
{
    const std::vector<CheckResult> checks{
        {.name = "min-rate", .limit = 18, .measured = 19.975, .held = true},
        {.name = "max-short", .limit = 0, .measured = 3, .held = false}};
    // Opening and keeping the device is a case of its own and comes first, so two checks give
    // three cases. With the device held, the one failure is the check's, in the words of its
    // description().
    const ReadReport held =
        readReport(junitReport("/dev/ttyUSB0", DeviceOutcome::Held, checks, 10.0));
    EXPECT_EQ(held.tests, 3);
    EXPECT_EQ(held.failures, 1);
    ASSERT_EQ(held.cases.size(), 3U);
    EXPECT_EQ(held.cases[0].name, "device");
    EXPECT_EQ(held.cases[0].failure, "");
    EXPECT_EQ(held.cases[1].name, "min-rate");
    EXPECT_EQ(held.cases[1].failure, "");
    EXPECT_EQ(held.cases[2].name, "max-short");
    EXPECT_EQ(held.cases[2].failure, "max-short: 3 short frames, at most 0 allowed");

    // The ampersand has to be escaped in the XML, or readReport would meet a parse error. With no
    // checks the device is the only case, and its loss is the failure.
    const ReadReport lost = readReport(junitReport("/dev/a&b", DeviceOutcome::Lost, {}, 1.0));
    EXPECT_EQ(lost.failures, 1);
    ASSERT_EQ(lost.cases.size(), 1U);
    EXPECT_EQ(lost.cases[0].failure, "the device was lost and did not come back");
}

// The suite is named after the device as given, which a CI system shows: a
// control character would make the report no XML at all, and a path holding
// one reads printable, as on standard error.
class JunitReportDeviceTest : public ::testing::TestWithParam<HostileName>
{
};

TEST_P(JunitReportDeviceTest, NamesTheSuiteAfterTheDevicePrintable)
{
    const QString device = argumentText(GetParam().bytes.c_str());
    const ReadReport report = readReport(junitReport(device, DeviceOutcome::Held, {}, 1.0));
    EXPECT_EQ(report.suite.toStdString(), GetParam().shown);
    EXPECT_EQ(report.tests, 1);
}

INSTANTIATE_TEST_SUITE_P(Names, JunitReportDeviceTest, ::testing::ValuesIn(hostileNames()),
                         [](const auto& info) { return std::string(info.param.what); });

} // namespace
