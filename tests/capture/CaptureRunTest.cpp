// SPDX-License-Identifier: MIT
// A run fed polls by hand: every poll on disk as soon as it is done, the ends
// it stops at, its summary and exit status, its outputs failing at the start
// and mid-run or refused as one file, and the progress line on a terminal.
#include "capture/CaptureRun.h"
#include "CaptureFixtures.h"
#include "capture/CaptureFrontEnd.h"
#include "capture/ProgressLine.h"
#include "support/DroppedCapabilities.h"
#include "support/FileSizeLimit.h"
#include "support/PtyPair.h"
#include "support/Scratch.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace pexa;
using namespace pexa::capture;
using namespace pexa::test;

namespace {

// The origin of every poll and finish time below; the runs are handed their times, so no test has
// to sleep.
const RunClock kClock = knownRunClock();

// What the run says on standard error, kept in memory: no limit on the
// size of files reaches it.
class ErrorStream
{
public:
    ErrorStream() : m_file(::open_memstream(&m_buffer, &m_size)) {}
    ~ErrorStream()
    {
        // Closing comes first because it flushes, and a flush may still move the buffer that is
        // then freed.
        std::fclose(m_file);
        std::free(m_buffer);
    }
    // A copy would close the same stream and free the same buffer a second time.
    ErrorStream(const ErrorStream&) = delete;
    ErrorStream& operator=(const ErrorStream&) = delete;

    std::FILE* get() const { return m_file; }
    std::string text() const
    {
        // A memory stream updates m_buffer and m_size only when flushed or closed; without this
        // the text could be stale or missing.
        std::fflush(m_file);
        return {m_buffer, m_size};
    }

private:
    char* m_buffer = nullptr;
    std::size_t m_size = 0;
    // Declared last on purpose: members are initialised in this order, so the two defaults above
    // are set before open_memstream() is given their addresses.
    std::FILE* m_file;
};

class CaptureRunTest : public ::testing::Test
{
protected:
    // Only a device and an output: no poll count, no time limit and no checks, so each test adds
    // just the end or the threshold it is about.
    CaptureOptions options()
    {
        CaptureOptions o;
        o.device = QStringLiteral("/dev/ttyUSB0");
        o.output = path("run.jsonl");
        return o;
    }
    QString path(const std::string& name) const { return QString::fromStdString(folder / name); }
    // Polls start 50 ms apart and last 12 ms each, so poll(1) runs from 50 to 62 ms. All of them
    // carry the same frame; only their times differ.
    static PollRecord poll(int n) { return answeredPoll(kClock.start() + n * 50ms); }

    ScratchFolder folder;
    // A member of the fixture, so it outlives the CaptureRun in a test's body, which is given its
    // raw stream.
    ErrorStream errors;
};

TEST_F(CaptureRunTest, EveryPollIsOnDiskAsSoonAsItIsDoneAndTheSummaryEndsTheRun)
{
    CaptureOptions o = options();
    o.polls = 3;
    o.csv = path("run.csv");
    CaptureRun run(o, kClock, {.errors = errors.get()});
    ASSERT_TRUE(run.openOutputs()) << errors.text();
    run.identRead(answeredGet(0x50, 0x01), kClock.start());
    for (int n = 0; n < 3; ++n) {
        EXPECT_FALSE(run.finished(kClock.start() + n * 50ms));
        run.pollDone(poll(n));
        // What a run killed now would leave: every poll so far, whole.
        EXPECT_EQ(linesOf(folder / "run.jsonl").size(), static_cast<std::size_t>(n + 2));
        EXPECT_EQ(linesOf(folder / "run.csv").size(), static_cast<std::size_t>(n + 2));
    }
    EXPECT_TRUE(run.finished(kClock.start() + 150ms));
    EXPECT_EQ(code(run.finish(DeviceOutcome::Held, kClock.start() + 150ms)), 0);

    const std::vector<std::string> lines = linesOf(folder / "run.jsonl");
    ASSERT_EQ(lines.size(), 5U);
    EXPECT_NE(lines[0].find(R"("registers":{"0":80,"1":1})"), std::string::npos) << lines[0];
    for (int n = 1; n <= 3; ++n)
        EXPECT_NE(
            lines[static_cast<std::size_t>(n)].find(R"("sequence":)" + std::to_string(n) + ","),
            std::string::npos);
    const QJsonObject summary =
        QJsonDocument::fromJson(QByteArray::fromStdString(lines.back())).object();
    EXPECT_EQ(summary["type"].toString(), "summary");
    EXPECT_EQ(summary["polls"].toInt(), 3);
    EXPECT_DOUBLE_EQ(summary["polls_per_second"].toDouble(), 20.0);
    EXPECT_EQ(summary["verdict"].toString(), "pass");
    EXPECT_EQ(schemaErrors(contentsOf(folder / "run.jsonl")), "");
    EXPECT_EQ(errors.text(), "");
}

TEST_F(CaptureRunTest, StopsOnceTheAskedTimeIsUp)
{
    CaptureOptions o = options();
    o.seconds = 0.5;
    CaptureRun run(o, kClock, {.errors = errors.get()});
    ASSERT_TRUE(run.openOutputs());
    // The limit is inclusive: half a second is not up at 499 ms and is up at exactly 500 ms.
    EXPECT_FALSE(run.finished(kClock.start() + 499ms));
    EXPECT_TRUE(run.finished(kClock.start() + 500ms));

    CaptureRun endless(options(), kClock, {.errors = errors.get()});
    ASSERT_TRUE(endless.openOutputs());
    for (int n = 0; n < 50; ++n)
        endless.pollDone(poll(n));
    EXPECT_FALSE(endless.finished(kClock.start() + 24h)) << "only a signal ends it";
}

TEST_F(CaptureRunTest, AFailedCheckIsSaidAndReportedAndEndsWithStatusOne)
{
    CaptureOptions o = options();
    // Zero is a real limit, not "no check": one short frame is already over it.
    o.thresholds.maxShort = 0;
    o.thresholds.maxLost = 0;
    o.junit = path("report.xml");
    CaptureRun run(o, kClock, {.errors = errors.get()});
    ASSERT_TRUE(run.openOutputs());
    run.pollDone(poll(0));
    PollRecord shortOne = poll(1);
    // A frame of 200 samples whose read timed out counts as short but not as lost, which is why
    // max-lost passes below with the same limit of 0.
    shortOne.frame.resize(200);
    shortOne.frameEnding = IoEnding::TimedOut;
    run.pollDone(shortOne);

    EXPECT_EQ(code(run.finish(DeviceOutcome::Held, kClock.start() + 100ms)), 1);
    EXPECT_EQ(errors.text(), "pexa-capture: check failed: max-short: 1 short frames, at most 0 "
                             "allowed\n");
    const std::string summary = linesOf(folder / "run.jsonl").back();
    // The closing brace in the pattern pins these two fields to the end of the summary.
    EXPECT_NE(summary.find("\"verdict\":\"fail\",\"exit_status\":1}"), std::string::npos);
    const std::string report = contentsOf(folder / "report.xml");
    EXPECT_NE(report.find("<testcase classname=\"pexa-capture\" name=\"max-short\">"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("<failure message=\"max-short: 1 short frames, at most 0 allowed\">"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("<testcase classname=\"pexa-capture\" name=\"max-lost\"/>"),
              std::string::npos)
        << report;
}

TEST_F(CaptureRunTest, ADeviceLostToTheEndIsStatusFourWhateverTheChecks)
{
    CaptureOptions o = options();
    // The check passes, as no frame is short, so status 4 can come only from the lost device.
    o.thresholds.maxShort = 10;
    CaptureRun run(o, kClock, {.errors = errors.get()});
    ASSERT_TRUE(run.openOutputs());
    run.pollDone(poll(0));
    EXPECT_EQ(code(run.finish(DeviceOutcome::Lost, kClock.start() + 50ms)), 4);
    EXPECT_EQ(errors.text(), "pexa-capture: the device was lost and did not come back\n");
    EXPECT_NE(linesOf(folder / "run.jsonl").back().find("\"device\":\"lost\""), std::string::npos);
}

// A run's first poll cut short at its end leaves it with none: however few
// faults it counted, it saw nothing of the board.
TEST_F(CaptureRunTest, ARunWithNoPollFailsWithStatusOneNamingTheCheck)
{
    CaptureOptions o = options();
    o.thresholds.maxShort = 0;
    o.junit = path("report.xml");
    CaptureRun run(o, kClock, {.errors = errors.get()});
    ASSERT_TRUE(run.openOutputs());
    EXPECT_EQ(code(run.finish(DeviceOutcome::Held, kClock.start() + 1s)), 1);
    EXPECT_EQ(errors.text(),
              "pexa-capture: check failed: min-polls: 0 polls, at least 1 allowed\n");
    const std::string summary = linesOf(folder / "run.jsonl").back();
    EXPECT_NE(summary.find(R"("checks":[{"name":"min-polls","limit":1,"measured":0,"held":false},)"
                           R"({"name":"max-short","limit":0,"measured":0,"held":true}])"),
              std::string::npos)
        << summary;
    EXPECT_EQ(schemaErrors(contentsOf(folder / "run.jsonl")), "");
    EXPECT_NE(contentsOf(folder / "report.xml").find(R"(<failure message="min-polls: 0 polls)"),
              std::string::npos);
}

TEST_F(CaptureRunTest, GetsReadsCountAsThePollsDoUnlessAQuitCutThem)
{
    CaptureOptions o = options();
    o.get = true;
    o.thresholds.maxTimeouts = 0;
    {
        CaptureRun run(o, kClock, {.errors = errors.get()});
        ASSERT_TRUE(run.openOutputs());
        run.identRead(answeredGet(std::nullopt, std::nullopt), kClock.start());
        run.pollDone(poll(1));
        EXPECT_EQ(code(run.finish(DeviceOutcome::Held, kClock.start() + 2100ms)), 1);
        const std::vector<std::string> lines = linesOf(folder / "run.jsonl");
        ASSERT_EQ(lines.size(), 3U);
        EXPECT_NE(lines[0].find(R"("registers":{"0":null,"1":null})"), std::string::npos);
        EXPECT_NE(lines[2].find(R"("timed_out_reads":2,)"), std::string::npos) << lines[2];
        EXPECT_EQ(
            errors.text(),
            "pexa-capture: check failed: max-timeouts: 2 timed-out reads, at most 0 allowed\n");
    }
    IdentRecord cut = answeredGet(0x50, std::nullopt);
    cut.cutShort = true;
    o.output = path("cut.jsonl");
    CaptureRun run(o, kClock, {.errors = errors.get()});
    ASSERT_TRUE(run.openOutputs());
    run.identRead(cut, kClock.start());
    run.pollDone(poll(1));
    EXPECT_EQ(code(run.finish(DeviceOutcome::Held, kClock.start() + 1100ms)), 0);
    const std::vector<std::string> lines = linesOf(folder / "cut.jsonl");
    ASSERT_EQ(lines.size(), 2U) << "no line for the cut Get";
    EXPECT_NE(lines[0].find(R"("type":"poll")"), std::string::npos);
    EXPECT_NE(lines[1].find(R"("timed_out_reads":0,)"), std::string::npos) << lines[1];
}

struct UnwritableCase
{
    const char* name;
    const char* option; // output, csv, frames, junit or record
    const char* target; // under the scratch folder unless absolute; "locked" is read-only
    const char* reason;
};

// Adds the parameter to the plain fixture, so each case has its own scratch folder, options and
// error stream.
class UnwritableOutputTest : public CaptureRunTest,
                             public ::testing::WithParamInterface<UnwritableCase>
{
};

TEST_P(UnwritableOutputTest, IsSaidInOneLineNamingTheFileBeforeTheRun)
{
    const UnwritableCase& c = GetParam();
    std::filesystem::create_directory(folder.path() / "locked");
    std::ofstream(folder.path() / "plain") << "a file\n";
    ::chmod((folder.path() / "locked").c_str(), 0500);
    // As root, the permission bits alone would let every write through.
    const DroppedCapabilities asAnyone({CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH});

    CaptureOptions o = options();
    const QString target = path(c.target);
    const std::string option = c.option;
    if (option == "output")
        o.output = target;
    else if (option == "csv")
        o.csv = target;
    else if (option == "frames")
        o.frames = target;
    else if (option == "record")
        o.record = target;
    else
        o.junit = target;
    CaptureRun run(o, kClock, {.errors = errors.get()});
    EXPECT_FALSE(run.openOutputs());
    EXPECT_EQ(errors.text(),
              "pexa-capture: couldn't write " + target.toStdString() + ": " + c.reason + "\n");
    ::chmod((folder.path() / "locked").c_str(), 0700);
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, UnwritableOutputTest,
    ::testing::Values(
        UnwritableCase{"output_in_a_missing_folder", "output", "missing/run.jsonl",
                       "No such file or directory"},
        UnwritableCase{"output_without_permission", "output", "locked/run.jsonl",
                       "Permission denied"},
        UnwritableCase{"output_a_folder", "output", "locked", "Is a directory"},
        UnwritableCase{"csv_without_permission", "csv", "locked/run.csv", "Permission denied"},
        UnwritableCase{"frames_without_permission", "frames", "locked", "Permission denied"},
        UnwritableCase{"frames_inside_a_read_only_folder", "frames", "locked/frames",
                       "Permission denied"},
        UnwritableCase{"frames_a_file", "frames", "plain", "Not a directory"},
        UnwritableCase{"junit_without_permission", "junit", "locked/report.xml",
                       "Permission denied"},
        UnwritableCase{"junit_a_folder", "junit", "locked", "Is a directory"},
        UnwritableCase{"junit_a_device", "junit", "/dev/full", "Not a regular file"},
        UnwritableCase{"record_without_permission", "record", "locked/run.log",
                       "Permission denied"}),
    [](const auto& info) { return std::string(info.param.name); });

// Names that reach one file in ways the end-to-end run does not show.
struct SameFileCase
{
    const char* name;
    void (*make)(const std::filesystem::path& folder);
    const char* output; // -o, under the scratch folder
    const char* csv;    // --csv, under the scratch folder
};

class SameFileTest : public CaptureRunTest, public ::testing::WithParamInterface<SameFileCase>
{
};

TEST_P(SameFileTest, IsRefusedBeforeAnyFileIsMade)
{
    const SameFileCase& c = GetParam();
    c.make(folder.path());
    const auto entries = [&] {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.path()))
            names.push_back(entry.path().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::vector<std::string> before = entries();
    CaptureOptions o = options();
    o.output = path(c.output);
    o.csv = path(c.csv);
    CaptureRun run(o, kClock, {.errors = errors.get()});
    EXPECT_FALSE(run.openOutputs());
    EXPECT_EQ(errors.text(), "pexa-capture: -o '" + o.output->toStdString() + "' and --csv '" +
                                 o.csv->toStdString() + "' are the same file\n");
    EXPECT_EQ(entries(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, SameFileTest,
    ::testing::Values(SameFileCase{"a_hard_link",
                                   [](const std::filesystem::path& folder) {
                                       std::ofstream(folder / "run.txt") << "kept\n";
                                       std::filesystem::create_hard_link(folder / "run.txt",
                                                                         folder / "other");
                                   },
                                   "run.txt", "other"},
                      // Opening the link makes the file it names.
                      SameFileCase{"a_link_to_a_file_not_made_yet",
                                   [](const std::filesystem::path& folder) {
                                       std::filesystem::create_symlink("run.txt", folder / "link");
                                   },
                                   "link", "run.txt"},
                      SameFileCase{"through_a_linked_folder",
                                   [](const std::filesystem::path& folder) {
                                       std::filesystem::create_directory(folder / "real");
                                       std::filesystem::create_directory_symlink("real",
                                                                                 folder / "alias");
                                   },
                                   "real/run.txt", "alias/run.txt"},
                      SameFileCase{"spelled_two_ways",
                                   [](const std::filesystem::path& folder) {
                                       std::filesystem::create_directory(folder / "sub");
                                   },
                                   "sub/../run.txt", "./run.txt"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CaptureRunTest, AFullDiskMidRunLeavesOnlyWholePollsAndEndsWithStatusTwo)
{
    CaptureOptions o = options();
    CaptureRun run(o, kClock, {.errors = errors.get()});
    ASSERT_TRUE(run.openOutputs());
    run.pollDone(poll(0));
    run.pollDone(poll(1));
    const auto twoPolls = std::filesystem::file_size(folder / "run.jsonl");
    {
        // Room for half a poll more: the third line would be cut.
        const FileSizeLimit limit(twoPolls + twoPolls / 4);
        run.pollDone(poll(2));
        EXPECT_TRUE(run.finished(kClock.start() + 150ms)) << "no run goes on without its output";
        // A poll after the failure must be neither written nor complained about: the error text
        // below holds one message only.
        run.pollDone(poll(3));
        EXPECT_EQ(code(run.finish(DeviceOutcome::Held, kClock.start() + 200ms)), 2);
    }
    EXPECT_EQ(errors.text(),
              "pexa-capture: couldn't write " + (folder / "run.jsonl") + ": File too large\n");
    EXPECT_EQ(std::filesystem::file_size(folder / "run.jsonl"), twoPolls);
    // No identification was read in this test, so the two lines are the two polls, with no first
    // line before them and no summary after.
    EXPECT_EQ(linesOf(folder / "run.jsonl").size(), 2U);
    EXPECT_EQ(schemaErrors(contentsOf(folder / "run.jsonl")), "");
}

TEST_F(CaptureRunTest, AFrameThatCannotBeWrittenLeavesNoPictureAndStopsTheRun)
{
    CaptureOptions o = options();
    o.frames = path("frames");
    CaptureRun run(o, kClock, {.errors = errors.get()});
    ASSERT_TRUE(run.openOutputs());
    {
        // Taken away mid-run; as root, the permission bits alone would let it through.
        ::chmod((folder.path() / "frames").c_str(), 0500);
        const DroppedCapabilities asAnyone({CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH});
        run.pollDone(poll(0));
        ::chmod((folder.path() / "frames").c_str(), 0700);
    }
    // The options set no poll count and no time, so only the failed write can have ended this run.
    EXPECT_TRUE(run.finished(kClock.start() + 50ms));
    EXPECT_EQ(errors.text(), "pexa-capture: couldn't write " + (folder / "frames") +
                                 "/frame-000001.png: Permission denied\n");
    // Neither a partial picture nor a temporary one may stay behind.
    EXPECT_TRUE(std::filesystem::is_empty(folder / "frames"));
    // The folder is writable again by now, yet the status is still 2: the run remembers its
    // failure.
    EXPECT_EQ(code(run.finish(DeviceOutcome::Held, kClock.start() + 50ms)), 2);
    // The summary says so, in the output that still works.
    EXPECT_NE(linesOf(folder / "run.jsonl").back().find("\"exit_status\":2}"), std::string::npos);
}

TEST_F(CaptureRunTest, AReportThatCannotBeWrittenLeavesTheOldOneWhole)
{
    CaptureOptions o = options();
    o.output = QStringLiteral("/dev/null"); // a device: no size limit stops the summary
    o.junit = path("report.xml");
    const std::string old = "<testsuites/>\n";
    std::ofstream(folder.path() / "report.xml") << old;
    CaptureRun run(o, kClock, {.errors = errors.get()});
    ASSERT_TRUE(run.openOutputs());
    run.pollDone(poll(0));
    // Declared outside the block so that the size limit is lifted again before anything is
    // checked.
    ExitStatus status{};
    {
        // The old report is 14 bytes, so any longer new one hits the limit partway through, and
        // only a report replaced as a whole leaves the old text intact.
        const FileSizeLimit limit(old.size());
        status = run.finish(DeviceOutcome::Held, kClock.start() + 50ms);
    }
    EXPECT_EQ(code(status), 2);
    EXPECT_EQ(errors.text(),
              "pexa-capture: couldn't write " + (folder / "report.xml") + ": File too large\n");
    EXPECT_EQ(contentsOf(folder / "report.xml"), old);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
        names.push_back(entry.path().filename().string());
    // A directory is listed in no particular order. The run's lines went to /dev/null, so the
    // report is the only name expected.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, std::vector<std::string>{"report.xml"}) << "no temporary left";
}

// Every showing of the status line begins with "\r".
int showings(const std::string& text)
{
    return static_cast<int>(std::count(text.begin(), text.end(), '\r'));
}

TEST(ProgressLineTest, IsShownAtMostFourTimesASecondAndEndsWithTheLatestFigures)
{
    const ErrorStream terminal;
    // The second argument is the number of polls asked for, shown after the slash.
    ProgressLine line(terminal.get(), 10);
    const auto t0 = kClock.start();
    // The first update is shown at once; those at 100 and 249 ms come less than 250 ms after it
    // and are held back.
    line.update({.polls = 1, .pollsPerSecond = 20, .shortFrames = 0, .timedOutReads = 0}, t0);
    line.update({.polls = 2, .pollsPerSecond = 20, .shortFrames = 0, .timedOutReads = 0},
                t0 + 100ms);
    line.update({.polls = 3, .pollsPerSecond = 20, .shortFrames = 0, .timedOutReads = 0},
                t0 + 249ms);
    EXPECT_EQ(showings(terminal.text()), 1);
    line.update({.polls = 4, .pollsPerSecond = 19.5, .shortFrames = 1, .timedOutReads = 0},
                t0 + 250ms);
    EXPECT_EQ(showings(terminal.text()), 2);
    // Only 50 ms after the last showing, so these figures wait until finish() shows them and ends
    // the line.
    line.update({.polls = 5, .pollsPerSecond = 19.9, .shortFrames = 1, .timedOutReads = 2},
                t0 + 300ms);
    EXPECT_EQ(showings(terminal.text()), 2);
    line.finish();
    const std::string text = terminal.text();
    EXPECT_EQ(showings(text), 3);
    EXPECT_TRUE(text.ends_with("\r5/10 polls, 19.9 polls/s, 1 short, 2 timed out\033[K\n")) << text;
    EXPECT_NE(text.find("\r4/10 polls, 19.5 polls/s, 1 short, 0 timed out\033[K"),
              std::string::npos);
}

TEST(ProgressLineTest, IsWantedOnATerminalOnlyAndNotWithQuiet)
{
    const PtyPair terminal;
    // O_NOCTTY keeps this terminal from becoming the controlling terminal of the test process.
    const int slave = ::open(terminal.slavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(slave, 0);
    EXPECT_TRUE(progressWanted(false, slave));
    EXPECT_FALSE(progressWanted(true, slave));
    ::close(slave);
    std::array<int, 2> pipe{};
    ASSERT_EQ(::pipe(pipe.data()), 0);
    EXPECT_FALSE(progressWanted(false, pipe[1]));
    ::close(pipe[0]);
    ::close(pipe[1]);
    const ScratchFile file("not-a-terminal");
    const int plain = ::open(file.path().c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    EXPECT_FALSE(progressWanted(false, plain));
    ::close(plain);
}

TEST_F(CaptureRunTest, OnATerminalTheRunShowsItsProgressThereAndNothingElse)
{
    const ErrorStream terminal;
    CaptureOptions o = options();
    o.polls = 2;
    CaptureRun run(o, kClock, {.errors = errors.get(), .terminal = terminal.get()});
    ASSERT_TRUE(run.openOutputs());
    PollRecord silent = poll(0);
    // A register without a value whose read timed out adds one to the timed-out count, which is a
    // total: the second poll is whole, yet its line still says 1.
    silent.registers[2].value.reset();
    silent.registers[2].ending = IoEnding::TimedOut;
    run.pollDone(silent);
    run.pollDone(poll(1));
    // The rate runs to the end of the last poll, not to the time given here: 1 / 0.012 s is 83.333
    // and 2 / 0.062 s is 32.258, where 100 ms would have given 20.
    run.finish(DeviceOutcome::Held, kClock.start() + 100ms);
    // One poll by 12 ms, then the second (by 62 ms) held back and shown at the end.
    EXPECT_EQ(terminal.text(), "\r1/2 polls, 83.333 polls/s, 0 short, 1 timed out\033[K"
                               "\r2/2 polls, 32.258 polls/s, 0 short, 1 timed out\033[K\n");
    EXPECT_EQ(errors.text(), "");
}

// The lines a terminal shows for text: "\r" back to the line's start,
// "\033[K" clears to its end, "\n" starts the next line.
std::vector<std::string> screenOf(const std::string& text)
{
    std::vector<std::string> lines{""};
    std::size_t column = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Taken anew for each character, since adding a line may move the strings and leave an
        // older reference dangling.
        std::string& line = lines.back();
        if (text.compare(i, 3, "\033[K") == 0) {
            line.resize(column);
            // The loop's own step skips the third byte of the sequence.
            i += 2;
        } else if (text[i] == '\r') {
            column = 0;
        } else if (text[i] == '\n') {
            lines.emplace_back();
            column = 0;
        } else {
            // Grows the line only when writing past its end; after a "\r" the old characters are
            // replaced one by one, so "abc\rX" shows as "Xbc".
            line.resize(std::max(line.size(), column + 1));
            line[column++] = text[i];
        }
    }
    // A final "\n" opens a line that nothing was written on; it is not counted.
    if (lines.back().empty())
        lines.pop_back();
    return lines;
}

TEST_F(CaptureRunTest, WhatIsSaidOnTheTerminalMidRunTakesALineOfItsOwn)
{
    // Standard error is the terminal: the console's texts, the run's errors
    // and the progress line all go there.
    const ErrorStream terminal;
    CaptureOptions o = options();
    o.polls = 3;
    // Far above the rate these polls reach, so finish() has a failed check to print after the
    // progress line.
    o.thresholds.minRate = 100;
    CaptureRun run(o, kClock, {.errors = terminal.get(), .terminal = terminal.get()});
    // The callback lets the console take the progress line away before its own text. It refers to
    // run, so run is declared first and destroyed last.
    StandardErrorConsole console(terminal.get(), [&run] { run.clearProgress(); });
    ASSERT_TRUE(run.openOutputs());
    run.pollDone(poll(0));
    console.append(QStringLiteral("device hung up\r"));
    run.pollDone(poll(1));
    // The third poll starts at 300 ms and ends at 312 ms, hence the rate below: 3 / 0.312 s =
    // 9.615.
    run.pollDone(poll(6));
    run.finish(DeviceOutcome::Held, kClock.start() + 400ms);
    const std::string text = terminal.text();
    // The first progress line must be gone from the screen: what remains is the console's text,
    // the last figures and the failed check.
    ASSERT_EQ(screenOf(text).size(), 3U) << text;
    EXPECT_EQ(screenOf(text)[0], "device hung up");
    EXPECT_EQ(screenOf(text)[1], "3/3 polls, 9.615 polls/s, 0 short, 0 timed out");
    EXPECT_TRUE(screenOf(text)[2].starts_with("pexa-capture: check failed: min-rate")) << text;
    // The ended progress line is left alone: nothing rubs out the next line.
    EXPECT_NE(text.find("0 timed out\033[K\npexa-capture: check failed"), std::string::npos)
        << text;
}

} // namespace
