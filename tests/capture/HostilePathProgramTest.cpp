// SPDX-License-Identifier: MIT
// pexa-capture given a device path made to mislead: it opens exactly the
// bytes given, and its standard error names the path printable, so that
// the path forges no line and steers no terminal.

#include "pexa-sim/ChildProcess.h"
#include "support/HostileNames.h"
#include "support/Scratch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

using namespace pexa;
using namespace pexa::test;

namespace {

struct CaptureRun
{
    int status = -1;
    std::string output;
    std::string errors;
};

CaptureRun capture(const std::vector<std::string>& arguments)
{
    sim::ChildProcess program(PEXA_CAPTURE_EXECUTABLE, arguments,
                              sim::ChildProcess::Errors::Captured);
    CaptureRun run;
    run.output = program.readAll();
    run.errors = program.readAllErrors();
    run.status = program.wait(std::chrono::seconds(20));
    return run;
}

class CaptureHostilePathTest : public ::testing::TestWithParam<HostileName>
{
protected:
    std::string path() const { return folder / GetParam().bytes; }
    std::string shown() const { return folder / GetParam().shown; }

    ScratchFolder folder;
};

TEST_P(CaptureHostilePathTest, OpensTheBytesGiven)
{
    const sim::Simulator device({});
    ASSERT_EQ(::symlink(device.path().c_str(), path().c_str()), 0);
    const CaptureRun run = capture({"-q", "--polls", "1", path()});
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.errors, "attempting to open port\nport opened\n");
    EXPECT_EQ(run.output.rfind("{\"type\":\"poll\"", 0), 0U) << run.output;
}

TEST_P(CaptureHostilePathTest, NamesOnePathThatCannotBeOpenedPrintable)
{
    const CaptureRun run = capture({"-q", "--polls", "1", path()});
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.errors,
              "attempting to open port\n"
              "couldn't open port for device " +
                  shown() +
                  "\nreason: No such file or directory\n"
                  "pexa-capture: check failed: min-polls: 0 polls, at least 1 allowed\n");
}

// A refused command line quotes what was given, as printable.
TEST_P(CaptureHostilePathTest, NamesAValueRefusedPrintable)
{
    const CaptureRun run = capture({"--max-short", GetParam().bytes, path()});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.errors, "pexa-capture: --max-short '" + GetParam().shown +
                              "': not a whole number from 0 up (see pexa-capture --help)\n");
}

// The outputs are opened by name through Qt too, which keeps no byte that is
// not UTF-8: such a name would reach another file, or pass for another
// output's. It is refused before any file is made or the device opened.
TEST(CaptureOutputNameTest, AnOutputNamedInBytesThatAreNotUtf8IsRefused)
{
    const sim::Simulator device({});
    for (const char* option : {"--output", "--csv", "--frames", "--junit", "--record"}) {
        SCOPED_TRACE(option);
        const ScratchFolder folder;
        const std::string name = folder / "run\xff";
        const CaptureRun run = capture({"-q", "--polls", "1", option, name, device.path()});
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.errors, std::string("pexa-capture: ") + option + " '" + folder / "run" +
                                  "\\xff': not UTF-8; give the file a UTF-8 name (see "
                                  "pexa-capture --help)\n");
        EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
    }
}

INSTANTIATE_TEST_SUITE_P(Names, CaptureHostilePathTest, ::testing::ValuesIn(hostileNames()),
                         [](const auto& info) { return std::string(info.param.what); });

} // namespace
