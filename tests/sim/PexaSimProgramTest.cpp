// SPDX-License-Identifier: MIT
#include "SimHost.h"

#include "pexa-sim/ChildProcess.h"
#include "pexa-sim/SimulatedDevice.h"

#include <csignal>
#include <fstream>
#include <gtest/gtest.h>

namespace pexa::test {
namespace {

namespace fs = std::filesystem;

// pexa-sim run with its standard output and error on pipes.
class SimProcess
{
public:
    explicit SimProcess(const std::vector<std::string>& arguments)
        : m_process(sim::simulatorExecutable(), arguments, sim::ChildProcess::Errors::Captured)
    {
    }

    std::string firstLine() { return m_process.readLine(kPatience).value_or(""); }
    void signal(int number) { m_process.signal(number); }
    // The exit status, or -1 when it does not end within kPatience (it is
    // then killed).
    int exitStatus() { return m_process.wait(kPatience); }
    // The rest of an output once the process has ended.
    std::string standardOutput() { return m_process.readAll(); }
    std::string standardError() { return m_process.readAllErrors(); }

private:
    sim::ChildProcess m_process;
};

TEST(PexaSimProgram, PrintsTheSlavePathFirstAndServesIt)
{
    SimProcess sim({});
    const auto path = sim.firstLine();
    ASSERT_TRUE(path.starts_with("/dev/pts/")) << path;
    SimHost host(path);
    EXPECT_EQ(host.ask(1, 1), Bytes{0x58});
    EXPECT_EQ(host.ask(0x41, 256).size(), 256U);
    sim.signal(SIGTERM);
    EXPECT_EQ(sim.exitStatus(), 0);
    EXPECT_EQ(sim.standardOutput(), "");
}

class StopSignal : public testing::TestWithParam<int>
{
};

TEST_P(StopSignal, EndsCleanlyAndTakesTheLinkAway)
{
    ScratchFile link("device");
    SimProcess sim({"--link", link.path().string()});
    const auto path = sim.firstLine();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(fs::read_symlink(link.path()), path);
    SimHost host(link.path().string());
    EXPECT_EQ(host.ask(0, 1), Bytes{0x50});

    sim.signal(GetParam());
    EXPECT_EQ(sim.exitStatus(), 0);
    EXPECT_FALSE(fs::exists(fs::symlink_status(link.path())));
}

INSTANTIATE_TEST_SUITE_P(PexaSimProgram, StopSignal, testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

TEST(PexaSimProgram, ReplacesAnOldLink)
{
    ScratchFile link("device");
    fs::create_symlink("/dev/pts/nonexistent", link.path());
    SimProcess sim({"--link", link.path().string()});
    const auto path = sim.firstLine();
    EXPECT_EQ(fs::read_symlink(link.path()), path);
    sim.signal(SIGTERM);
    EXPECT_EQ(sim.exitStatus(), 0);
    EXPECT_FALSE(fs::exists(fs::symlink_status(link.path())));
}

TEST(PexaSimProgram, RefusesToReplaceAnythingButALink)
{
    ScratchFile link("device");
    std::ofstream(link.path()) << "keep me\n";
    SimProcess sim({"--link", link.path().string()});
    EXPECT_EQ(sim.exitStatus(), 1);
    EXPECT_EQ(sim.standardOutput(), "");
    EXPECT_NE(sim.standardError().find("not a symbolic link"), std::string::npos);
    EXPECT_EQ(fileLines(link.path()), std::vector<std::string>{"keep me"});
}

TEST(PexaSimProgram, ReportsALogFileItCannotWrite)
{
    ScratchFile log("missing");
    SimProcess sim({"--log", (log.path() / "wire.log").string()});
    EXPECT_EQ(sim.exitStatus(), 1);
    EXPECT_NE(sim.standardError().find("No such file or directory"), std::string::npos);
}

TEST(PexaSimProgram, EndsAfterAHangUpWithTheLogComplete)
{
    ScratchFile log("wire.log");
    SimProcess sim({"--hangup-after", "2", "--log", log.path().string()});
    SimHost host(sim.firstLine());
    host.send({0, 0x41});
    host.receive(SIZE_MAX);
    EXPECT_TRUE(host.hungUp());
    EXPECT_EQ(sim.exitStatus(), 0);

    const auto lines = fileLines(log.path());
    ASSERT_EQ(lines.size(), 5U);
    EXPECT_TRUE(lines[0].ends_with(" rx 00"));
    EXPECT_TRUE(lines[1].ends_with(" tx 00 50"));
    EXPECT_TRUE(lines[2].ends_with(" rx 41"));
    EXPECT_EQ(sim::parseWireLine(lines[3])->reply.size(), 128U);
    EXPECT_TRUE(lines[4].ends_with(" hup"));
}

struct OptionCase
{
    const char* name;
    std::vector<std::string> arguments;
    Bytes requests;
    std::size_t replyBytes;
    std::chrono::microseconds atLeast;
};

void PrintTo(const OptionCase& param, std::ostream* os)
{
    *os << param.name;
}

class CommandLineOptions : public testing::TestWithParam<OptionCase>
{
};

TEST_P(CommandLineOptions, ReachTheDevice)
{
    const auto& option = GetParam();
    SimProcess sim(option.arguments);
    SimHost host(sim.firstLine());
    const auto start = std::chrono::steady_clock::now();
    host.send(option.requests);
    auto got = host.receive(option.replyBytes);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    const auto more = host.listen();
    got.insert(got.end(), more.begin(), more.end());
    EXPECT_EQ(got.size(), option.replyBytes);
    EXPECT_GE(elapsed, option.atLeast);
    sim.signal(SIGTERM);
    EXPECT_EQ(sim.exitStatus(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    PexaSimProgram, CommandLineOptions,
    testing::Values(
        OptionCase{"Defaults", {}, {0x41, 2}, 257, {}},
        OptionCase{"Short", {"--short", "10"}, {0x41}, 10, {}},
        OptionCase{"Extra", {"--extra", "2"}, {0x41}, 258, {}},
        OptionCase{"Silent", {"--silent"}, {0x41, 0}, 0, {}},
        OptionCase{"Chatter", {"--chatter"}, {'\r'}, 4, {}},
        OptionCase{"Combined", {"--short", "4", "--extra", "1", "--chatter"}, {0x41, '\r'}, 9, {}},
        OptionCase{"PaceBaud",
                   {"--pace-baud", "9600", "--short", "20"},
                   {0x41},
                   20,
                   std::chrono::microseconds(20 * 10'000'000 / 9600)},
        OptionCase{"Dribble",
                   {"--dribble", "3000", "--short", "10"},
                   {0x41},
                   10,
                   std::chrono::microseconds(10 * 3000)}),
    [](const auto& info) { return info.param.name; });

TEST(PexaSimProgram, GarbageAndSeedGiveTheSameBytesAsInProcess)
{
    const Bytes requests = {0x41, 3, 4};
    SimOptions options;
    options.garbage = 0.5;
    options.seed = 9;
    SimulatedDevice device(options);
    SimHost inProcess(device.slavePath());
    inProcess.send(requests);
    const auto expected = inProcess.receive(258);

    SimProcess sim({"--garbage", "0.5", "--seed", "9"});
    SimHost host(sim.firstLine());
    host.send(requests);
    EXPECT_EQ(host.receive(258), expected);

    SimProcess clean({"--seed", "9"});
    SimHost cleanHost(clean.firstLine());
    cleanHost.send(requests);
    EXPECT_NE(cleanHost.receive(258), expected);
}

class BadArguments : public testing::TestWithParam<std::vector<std::string>>
{
};

TEST_P(BadArguments, GetTheUsageOnStandardErrorAndExitTwo)
{
    SimProcess sim(GetParam());
    EXPECT_EQ(sim.exitStatus(), 2);
    EXPECT_EQ(sim.standardOutput(), "");
    EXPECT_TRUE(sim.standardError().starts_with("usage: pexa-sim"));
}

INSTANTIATE_TEST_SUITE_P(
    PexaSimProgram, BadArguments,
    testing::Values(
        std::vector<std::string>{"--bogus"}, std::vector<std::string>{"stray"},
        std::vector<std::string>{"-h"}, std::vector<std::string>{"--short"},
        std::vector<std::string>{"--short", "256"}, std::vector<std::string>{"--short", "-1"},
        std::vector<std::string>{"--short", "ten"}, std::vector<std::string>{"--extra", "1x"},
        std::vector<std::string>{"--garbage", "1.5"}, std::vector<std::string>{"--garbage", "-0.1"},
        std::vector<std::string>{"--garbage", "nan"}, std::vector<std::string>{"--pace-baud", "0"},
        std::vector<std::string>{"--dribble", "0"}, std::vector<std::string>{"--hangup-after", "0"},
        std::vector<std::string>{"--seed", ""},
        std::vector<std::string>{"--seed", "18446744073709551616"},
        std::vector<std::string>{"--link"}, std::vector<std::string>{"--log", ""},
        std::vector<std::string>{"--silent", "--chatter", "--short"}));

TEST(PexaSimProgram, HelpListsEveryOptionOnStandardOutput)
{
    SimProcess sim({"--help"});
    EXPECT_EQ(sim.exitStatus(), 0);
    const auto usage = sim.standardOutput();
    EXPECT_TRUE(usage.starts_with("usage: pexa-sim"));
    for (const char* option :
         {"--link PATH", "--log FILE", "--pace-baud B", "--silent", "--short N", "--extra N",
          "--dribble US", "--garbage P", "--hangup-after N", "--chatter", "--seed S", "--help"})
        EXPECT_NE(usage.find(option), std::string::npos) << option;
    EXPECT_EQ(sim.standardError(), "");
}

} // namespace
} // namespace pexa::test
