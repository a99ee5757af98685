// SPDX-License-Identifier: MIT
// pexa-capture's command line: what it accepts, the one-line error naming the
// option and the value of what it does not, and the exit status the program
// ends with.
#include "capture/CaptureOptions.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include <sys/wait.h>

using namespace pexa::capture;

namespace {

CommandLineReading read(const QStringList& arguments)
{
    // The reader takes the program's name as the first entry, as argv has it, so the tests list
    // only what follows it.
    return readCaptureCommandLine(QStringList{QStringLiteral("pexa-capture")} + arguments);
}

struct BadLine
{
    // The lambda at the end of the table turns this into the test's name, so it must be unique
    // there and hold only letters, digits and underscores.
    const char* name;
    QStringList arguments;
    const char* error; // between "pexa-capture: " and " (see pexa-capture --help)"
};

class BadCommandLineTest : public ::testing::TestWithParam<BadLine>
{
};

// A refused line leaves run empty and puts the whole error in answer. The text is compared in
// full, so a change of wording in the reader has to be made in the table as well.
TEST_P(BadCommandLineTest, IsBadUsageInOneLineNamingTheOptionAndTheValue)
{
    const CommandLineReading reading = read(GetParam().arguments);
    EXPECT_FALSE(reading.run.has_value());
    EXPECT_EQ(code(reading.status), 2);
    EXPECT_EQ(reading.answer.toStdString(),
              std::string("pexa-capture: ") + GetParam().error + " (see pexa-capture --help)");
    // The answer to a bad line carries no newline, yet the program's output for one ends in a
    // newline, so it is added on the way out. The version answer, by contrast, brings its own.
    EXPECT_FALSE(reading.answer.contains(QLatin1Char('\n')));
}

// Only text to the reader: ADeviceAloneAsksForNoCheckAndNoEnd has it accept "-odd-name", so
// reading a line doesn't need the device to exist.
const QString kDevice = QStringLiteral("/dev/ttyUSB0");

INSTANTIATE_TEST_SUITE_P(
    Options, BadCommandLineTest,
    ::testing::Values(
        BadLine{"no_device", {}, "no DEVICE given"},
        BadLine{"two_devices", {kDevice, "/dev/ttyUSB1"}, "unexpected argument '/dev/ttyUSB1'"},
        BadLine{"empty_device", {""}, "the DEVICE argument is empty"},
        BadLine{"unknown_option", {"--pols", "5", kDevice}, "unknown option '--pols'"},
        BadLine{"missing_value", {kDevice, "--polls"}, "missing value after '--polls'"},
        BadLine{"polls_not_a_number",
                {"--polls", "ten", kDevice},
                "--polls 'ten': not a whole number from 1 up"},
        BadLine{
            "polls_zero", {"--polls", "0", kDevice}, "--polls '0': not a whole number from 1 up"},
        BadLine{"polls_fraction",
                {"--polls", "2.5", kDevice},
                "--polls '2.5': not a whole number from 1 up"},
        BadLine{"seconds_zero", {"--seconds", "0", kDevice}, "--seconds '0': not a number above 0"},
        BadLine{"seconds_comma",
                {"--seconds", "1,5", kDevice},
                "--seconds '1,5': not a number above 0"},
        BadLine{"seconds_infinite",
                {"--seconds", "inf", kDevice},
                "--seconds 'inf': not a number above 0"},
        BadLine{"seconds_past_the_timer",
                {"--seconds", "2000000.5", kDevice},
                "--seconds '2000000.5': more than 2000000"},
        BadLine{"seconds_past_the_clock",
                {"--seconds", "1e300", kDevice},
                "--seconds '1e300': more than 2000000"},
        BadLine{"min_rate_negative",
                {"--min-rate=-1", kDevice},
                "--min-rate '-1': not a number from 0 up"},
        BadLine{"max_short_negative",
                {"--max-short", "-2", kDevice},
                "--max-short '-2': not a whole number from 0 up"},
        BadLine{"max_timeouts_text",
                {"--max-timeouts", "few", kDevice},
                "--max-timeouts 'few': not a whole number from 0 up"},
        BadLine{"max_lost_huge",
                {"--max-lost", "99999999999", kDevice},
                "--max-lost '99999999999': not a whole number from 0 up"},
        BadLine{"max_out_of_step_fraction",
                {"--max-out-of-step", "0.5", kDevice},
                "--max-out-of-step '0.5': not a whole number from 0 up"},
        BadLine{"given_twice",
                {"--polls", "5", "--polls", "6", kDevice},
                "--polls given more than once"},
        BadLine{"empty_output", {"--output", "", kDevice}, "--output: the value is empty"},
        BadLine{"csv_on_the_lines_standard_output",
                {"--csv", "-", kDevice},
                "--csv '-': standard output takes the JSON Lines; give -o a file"},
        BadLine{"csv_and_output_both_standard_output",
                {"-o", "-", "--csv", "-", kDevice},
                "--csv '-': standard output takes the JSON Lines; give -o a file"},
        BadLine{"junit_to_standard_output",
                {"--junit", "-", kDevice},
                "--junit '-': not to standard output; name a file"},
        BadLine{"record_to_standard_output",
                {"-o", "run.jsonl", "--record", "-", kDevice},
                "--record '-': not to standard output; name a file"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CommandLineTest, ReadsEveryOption)
{
    const CommandLineReading reading = read({"--polls",
                                             "200",
                                             "--seconds",
                                             "2.5",
                                             "--get",
                                             "--send",
                                             "ID?",
                                             "-o",
                                             "run.jsonl",
                                             "--csv",
                                             "run.csv",
                                             "--frames",
                                             "frames",
                                             "--junit",
                                             "report.xml",
                                             "--quiet",
                                             "--min-rate",
                                             "18.5",
                                             "--max-short",
                                             "0",
                                             "--max-timeouts",
                                             "3",
                                             "--max-lost",
                                             "1",
                                             "--max-out-of-step",
                                             "2",
                                             "--low-latency",
                                             kDevice});
    ASSERT_TRUE(reading.run.has_value()) << reading.answer.toStdString();
    const CaptureOptions& o = *reading.run;
    EXPECT_EQ(o.device, kDevice);
    EXPECT_EQ(o.polls, 200);
    EXPECT_EQ(o.seconds, 2.5);
    EXPECT_TRUE(o.get);
    EXPECT_EQ(o.send, QStringLiteral("ID?"));
    EXPECT_EQ(o.output, QStringLiteral("run.jsonl"));
    EXPECT_EQ(o.csv, QStringLiteral("run.csv"));
    EXPECT_EQ(o.frames, QStringLiteral("frames"));
    EXPECT_EQ(o.junit, QStringLiteral("report.xml"));
    EXPECT_TRUE(o.quiet);
    EXPECT_TRUE(o.lowLatency);
    EXPECT_EQ(o.thresholds.minRate, 18.5);
    EXPECT_EQ(o.thresholds.maxShort, 0);
    EXPECT_EQ(o.thresholds.maxTimeouts, 3);
    EXPECT_EQ(o.thresholds.maxLost, 1);
    EXPECT_EQ(o.thresholds.maxOutOfStep, 2);
}

// The upper bound is inclusive: 2000000 is read, while the table above has 2000000.5 refused.
TEST(CommandLineTest, TakesTheLongestRun)
{
    const CommandLineReading reading = read({"--seconds", "2000000", kDevice});
    ASSERT_TRUE(reading.run.has_value()) << reading.answer.toStdString();
    EXPECT_EQ(reading.run->seconds, 2000000.0);
}

TEST(CommandLineTest, ADeviceAloneAsksForNoCheckAndNoEnd)
{
    const CommandLineReading reading = read({"--", "-odd-name"});
    ASSERT_TRUE(reading.run.has_value()) << reading.answer.toStdString();
    const CaptureOptions& o = *reading.run;
    EXPECT_EQ(o.device, QStringLiteral("-odd-name"));
    EXPECT_FALSE(o.polls || o.seconds || o.send || o.output || o.csv || o.frames || o.junit);
    EXPECT_FALSE(o.get || o.quiet || o.lowLatency);
    EXPECT_FALSE(o.thresholds.minRate || o.thresholds.maxShort || o.thresholds.maxTimeouts ||
                 o.thresholds.maxLost || o.thresholds.maxOutOfStep);
}

TEST(CommandLineTest, HelpListsEveryOptionAndEveryExitStatus)
{
    for (const char* asked : {"--help", "-h"}) {
        const CommandLineReading reading = read({asked, kDevice});
        EXPECT_FALSE(reading.run.has_value());
        EXPECT_EQ(code(reading.status), 0);
        const std::string help = reading.answer.toStdString();
        for (const char* option :
             {"--polls N", "--seconds S", "--get", "--send TEXT", "--output FILE", "--csv FILE",
              "--frames DIR", "--junit FILE", "--quiet", "--min-rate R", "--max-short N",
              "--max-timeouts N", "--max-lost N", "--max-out-of-step N", "--low-latency",
              "--version"})
            EXPECT_NE(help.find(option), std::string::npos) << option;
        for (const char* status :
             {"\n  0  every check held\n", "\n  1  a check failed", "\n  2  bad usage",
              "\n  3  the device could not be opened (the cause named on standard error",
              "\n  4  the device was lost and did not come back within the run\n"})
            EXPECT_NE(help.find(status), std::string::npos) << status;
    }
}

TEST(CommandLineTest, VersionNamesTheProgram)
{
    const CommandLineReading reading = read({"--version"});
    EXPECT_EQ(code(reading.status), 0);
    EXPECT_EQ(reading.answer.toStdString(), "pexa-capture " PEXA_VERSION "\n");
}

struct ProgramRun
{
    // Stays -1, which no exit status can be, when the program couldn't be started or didn't exit
    // normally.
    int status = -1;
    std::string out; // standard output and standard error, as one
};

// The command goes through the shell, which splits the arguments at spaces and expands them, so a
// caller must quote whatever should reach the program as it stands.
ProgramRun runProgram(const std::string& arguments)
{
    // popen hands over standard output only; 2>&1 joins the error text to it.
    const std::string command = std::string(PEXA_CAPTURE_EXECUTABLE) + " " + arguments + " 2>&1";
    ProgramRun run;
    std::FILE* program = ::popen(command.c_str(), "r");
    if (program == nullptr)
        return run;
    // Kept as an int so that EOF stays distinct from a byte of 0xff. Reading to the end before
    // pclose lets the program write all its output without meeting a closed pipe.
    for (int c = std::fgetc(program); c != EOF; c = std::fgetc(program))
        run.out += static_cast<char>(c);
    const int status = ::pclose(program);
    // pclose gives a wait status, not the exit status itself: on Linux an exit with 2 comes back
    // as 512, and WEXITSTATUS makes it 2 again.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

TEST(CaptureProgramTest, EndsWithTheStatusOfItsCommandLine)
{
    const ProgramRun help = runProgram("--help");
    EXPECT_EQ(help.status, 0);
    // rfind from position 0 can match only at the start, so this means "begins with" and leaves
    // the rest of the help free to change.
    EXPECT_EQ(help.out.rfind("Usage: pexa-capture [options] DEVICE\n", 0), 0U) << help.out;

    const ProgramRun bad = runProgram("--max-short many /dev/ttyUSB0");
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.out, "pexa-capture: --max-short 'many': not a whole number from 0 up (see "
                       "pexa-capture --help)\n");

    // The command line itself reads well; it is the output's missing folder that ends the program.
    // That counts as bad usage too, but the message gives the system's reason and doesn't point to
    // --help.
    const ProgramRun unwritable = runProgram("--quiet --output /nonexistent/run.jsonl /dev/null");
    EXPECT_EQ(unwritable.status, 2);
    EXPECT_EQ(unwritable.out,
              "pexa-capture: couldn't write /nonexistent/run.jsonl: No such file or directory\n");
}

} // namespace
