// SPDX-License-Identifier: MIT
#include "SimHost.h"

#include "pexa-sim/ChildProcess.h"
#include "pexa-sim/SimulatedDevice.h"
#include "support/HostileNames.h"
#include "wirelog/WireLogReader.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace pexa::test {
namespace {

namespace fs = std::filesystem;

// Reading the first line doubles as the signal that the simulator is ready, since its path is
// needed to open the line. After the SIGTERM nothing more may have been printed, so a script can
// take the path as the whole output.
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
    // The link is examined only after this line has arrived, so the simulator must have made it
    // before printing the path.
    const auto path = sim.firstLine();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(fs::read_symlink(link.path()), path);
    SimHost host(link.path().string());
    EXPECT_EQ(host.ask(0, 1), Bytes{0x50});

    sim.signal(GetParam());
    EXPECT_EQ(sim.exitStatus(), 0);
    // symlink_status looks at the link itself. A plain exists() would follow it, and a leftover
    // link to a pty that is gone would wrongly count as removed.
    EXPECT_FALSE(fs::exists(fs::symlink_status(link.path())));
}

// sigabbrev_np gives the signal name without its SIG prefix, such as TERM, which is valid as part
// of a test name.
INSTANTIATE_TEST_SUITE_P(PexaSimProgram, StopSignal, testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

TEST(PexaSimProgram, ReplacesAnOldLink)
{
    ScratchFile link("device");
    // The old link dangles, as one does after its pty has gone, so the simulator must replace it
    // without needing its target to exist.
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
    const fs::path log = link.path().parent_path() / "wire.log";
    SimProcess sim({"--link", link.path().string(), "--log", log.string()});
    EXPECT_EQ(sim.exitStatus(), 1);
    EXPECT_EQ(sim.standardOutput(), "");
    EXPECT_NE(sim.standardError().find("not a symbolic link"), std::string::npos);
    EXPECT_EQ(fileLines(link.path()), std::vector<std::string>{"keep me"});
    EXPECT_FALSE(fs::exists(log)) << "refused before the log was made";
    EXPECT_FALSE(fs::exists(link.path().string() + ".lock"));
}

// The log is emptied as it opens: on a file another option names, it would
// destroy that file, or stand where the link is to be made.
struct LogClashCase
{
    const char* name;
    std::vector<std::string> arguments; // "@" stands for the case's folder
    std::string complaint;
};

void PrintTo(const LogClashCase& c, std::ostream* os)
{
    *os << c.name;
}

class LogClash : public testing::TestWithParam<LogClashCase>
{
};

// What a folder holds, each file's name with its contents or its link's target.
std::map<std::string, std::string> holdings(const fs::path& folder)
{
    std::map<std::string, std::string> found;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const auto name = entry.path().filename().string();
        if (entry.is_symlink())
            found[name] = "-> " + fs::read_symlink(entry.path()).string();
        else {
            std::ifstream file(entry.path());
            found[name] = std::string(std::istreambuf_iterator<char>(file), {});
        }
    }
    return found;
}

TEST_P(LogClash, IsRefusedBeforeAnyFileIsTouched)
{
    ScratchFolder folder;
    std::ofstream(folder.path() / "recording.log") << "pexa-wire-log 1 monotonic 10.000000\n"
                                                   << "1000 host 00\n"
                                                   << "1200 dev 50\n";
    fs::create_symlink("recording.log", folder.path() / "alias.log");
    const auto before = holdings(folder.path());
    const auto inFolder = [&](std::string text) {
        for (std::size_t at = 0; (at = text.find('@', at)) != std::string::npos;)
            text.replace(at, 1, folder.path().string());
        return text;
    };
    std::vector<std::string> arguments;
    for (const std::string& argument : GetParam().arguments)
        arguments.push_back(inFolder(argument));

    SimProcess sim(arguments);
    EXPECT_EQ(sim.exitStatus(), 2);
    EXPECT_EQ(sim.standardOutput(), "");
    const auto errors = sim.standardError();
    EXPECT_EQ(errors.substr(0, errors.find('\n')), "pexa-sim: " + inFolder(GetParam().complaint));
    EXPECT_EQ(holdings(folder.path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    PexaSimProgram, LogClash,
    testing::Values(
        LogClashCase{"TheRecordingPlayed",
                     {"--replay", "@/recording.log", "--log", "@/recording.log"},
                     "--log '@/recording.log' is the recording of --replay '@/recording.log'"},
        LogClashCase{"TheRecordingByAnotherName",
                     {"--log", "@/./recording.log", "--replay", "@/alias.log"},
                     "--log '@/./recording.log' is the recording of --replay '@/alias.log'"},
        LogClashCase{"TheLink",
                     {"--link", "@/device", "--log", "@/device"},
                     "--log '@/device' is the link of --link '@/device'"},
        LogClashCase{"TheLinksLock",
                     {"--log", "@/device.lock", "--link", "@/device"},
                     "--log '@/device.lock' is the lock of --link '@/device'"}),
    [](const auto& info) { return info.param.name; });

TEST(PexaSimProgram, ReportsALogFileItCannotWrite)
{
    ScratchFile log("missing");
    // Nothing creates the scratch path itself, so the log would have to go into a directory that
    // does not exist. The system's own error text must reach the user.
    SimProcess sim({"--log", (log.path() / "wire.log").string()});
    EXPECT_EQ(sim.exitStatus(), 1);
    EXPECT_NE(sim.standardError().find("No such file or directory"), std::string::npos);
}

TEST(PexaSimProgram, EndsAfterAHangUpWithTheLogComplete)
{
    ScratchFile log("wire.log");
    SimProcess sim({"--hangup-after", "2", "--log", log.path().string()});
    SimHost host(sim.firstLine());
    // The frame is the second counted request, so --hangup-after 2 cuts it to half, 128 bytes, and
    // the program then ends by itself with status 0, without a signal.
    host.send({0, 0x41});
    host.receive(SIZE_MAX);
    EXPECT_TRUE(host.hungUp());
    EXPECT_EQ(sim.exitStatus(), 0);

    const auto lines = fileLines(log.path());
    ASSERT_EQ(lines.size(), 6U);
    EXPECT_TRUE(lines[1].ends_with(" host 00"));
    EXPECT_TRUE(lines[2].ends_with(" dev 50"));
    EXPECT_TRUE(lines[3].ends_with(" host 41"));
    EXPECT_EQ(wirelog::readWireLog(log.path()).events.at(3).event.bytes.size(), 128U);
    EXPECT_TRUE(lines[5].ends_with(" hup"));
}

// Command-line arguments with the reply size they must lead to. A default atLeast is zero, which
// turns the timing check into a formality for options that do not slow the line.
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
    // Timing starts after the path has been read, so program start-up does not help to meet the
    // bound. The elapsed time is also taken before listen(), whose own waiting would otherwise
    // hide a reply that came too fast.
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

// Each size follows from the options together: Combined is 4 frame bytes, 1 extra and 4 of OK
// line, 9 in all. PaceBaud needs 20 * 10,000,000 / 9600 = 20,833 µs.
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
        // A register's byte waits out the adapter's latency.
        OptionCase{"AdapterLatency", {"--adapter-latency", "30"}, {1}, 1, 30ms},
        OptionCase{"Dribble",
                   {"--dribble", "3000", "--short", "10"},
                   {0x41},
                   10,
                   std::chrono::microseconds(10 * 3000)}),
    [](const auto& info) { return info.param.name; });

TEST(PexaSimProgram, GarbageAndSeedGiveTheSameBytesAsInProcess)
{
    // One frame and two registers make 256 + 1 + 1 = 258 bytes. The in-process device and the
    // program both start fresh, so equal options must give equal bytes, noise included.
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

    // The same seed without garbage must give other bytes. Without this check, a program that
    // ignored both options could match only by chance, but one whose noise never showed would go
    // unnoticed.
    SimProcess clean({"--seed", "9"});
    SimHost cleanHost(clean.firstLine());
    cleanHost.send(requests);
    EXPECT_NE(cleanHost.receive(258), expected);
}

struct BadArgumentsCase
{
    std::vector<std::string> arguments;
    std::string complaint; // the first line, naming the option and the value
};

void PrintTo(const BadArgumentsCase& c, std::ostream* os)
{
    // Each argument is quoted so that an empty one stays visible: the case with an empty seed
    // prints as '--seed' ''.
    for (const auto& argument : c.arguments)
        *os << '\'' << argument << "' ";
}

class BadArguments : public testing::TestWithParam<BadArgumentsCase>
{
};

TEST_P(BadArguments, AreNamedBeforeTheUsageOnStandardErrorAndExitTwo)
{
    SimProcess sim(GetParam().arguments);
    EXPECT_EQ(sim.exitStatus(), 2);
    EXPECT_EQ(sim.standardOutput(), "");
    const auto errors = sim.standardError();
    // If there were no newline, find() would give npos: the first substr takes the whole text, and
    // npos + 1 wraps to 0, so the second does too. The checks then fail without an exception.
    const auto firstLineEnd = errors.find('\n');
    EXPECT_EQ(errors.substr(0, firstLineEnd), "pexa-sim: " + GetParam().complaint);
    EXPECT_TRUE(errors.substr(firstLineEnd + 1).starts_with("usage: pexa-sim")) << errors;
}

INSTANTIATE_TEST_SUITE_P(
    PexaSimProgram, BadArguments,
    testing::Values(
        BadArgumentsCase{{"--bogus"}, "unknown option '--bogus'"},
        BadArgumentsCase{{"stray"}, "unknown option 'stray'"},
        BadArgumentsCase{{"-x"}, "unknown option '-x'"},
        BadArgumentsCase{{"--short"}, "option --short needs a value"},
        BadArgumentsCase{{"--short", "256"}, "invalid value '256' for --short (0 to 255)"},
        BadArgumentsCase{{"--short", "-1"}, "invalid value '-1' for --short (0 to 255)"},
        BadArgumentsCase{{"--short", "ten"}, "invalid value 'ten' for --short (0 to 255)"},
        BadArgumentsCase{{"--extra", "1x"}, "invalid value '1x' for --extra (0 to 1048576)"},
        BadArgumentsCase{{"--garbage", "1.5"}, "invalid value '1.5' for --garbage (0 to 1)"},
        BadArgumentsCase{{"--garbage", "-0.1"}, "invalid value '-0.1' for --garbage (0 to 1)"},
        BadArgumentsCase{{"--garbage", "nan"}, "invalid value 'nan' for --garbage (0 to 1)"},
        BadArgumentsCase{{"--pace-baud", "0"}, "invalid value '0' for --pace-baud (1 to 10000000)"},
        BadArgumentsCase{{"--adapter-latency", "0"},
                         "invalid value '0' for --adapter-latency (1 to 255)"},
        BadArgumentsCase{{"--adapter-latency", "256"},
                         "invalid value '256' for --adapter-latency (1 to 255)"},
        BadArgumentsCase{{"--dribble", "0"}, "invalid value '0' for --dribble (1 to 60000000)"},
        BadArgumentsCase{{"--hangup-after", "0"},
                         "invalid value '0' for --hangup-after (1 to 18446744073709551615)"},
        BadArgumentsCase{{"--seed", ""}, "invalid value '' for --seed (0 to 18446744073709551615)"},
        BadArgumentsCase{{"--seed", "18446744073709551616"},
                         "invalid value '18446744073709551616' for --seed (0 to "
                         "18446744073709551615)"},
        BadArgumentsCase{{"--link"}, "option --link needs a value"},
        BadArgumentsCase{{"--log", ""}, "invalid value '' for --log (a path)"},
        BadArgumentsCase{{"--replay"}, "option --replay needs a value"},
        BadArgumentsCase{{"--replay", ""}, "invalid value '' for --replay (a path)"},
        BadArgumentsCase{{"--speed", "0"}, "invalid value '0' for --speed (0.01 to 100)"},
        BadArgumentsCase{{"--speed", "fast"}, "invalid value 'fast' for --speed (0.01 to 100)"},
        BadArgumentsCase{{"--loop"}, "--speed and --loop need --replay"},
        BadArgumentsCase{{"--speed", "2"}, "--speed and --loop need --replay"},
        BadArgumentsCase{{"--silent", "--chatter", "--short"}, "option --short needs a value"},
        BadArgumentsCase{{"--short", "\x1b[2J\nforged"},
                         R"(invalid value '\x1b[2J\x0aforged' for --short (0 to 255))"},
        BadArgumentsCase{{"--bogus\xff\u202e"}, R"(unknown option '--bogus\xff\xe2\x80\xae')"}));

// A log's name and its lines hold what anyone put there: pexa-sim names
// them printable, so that none forges a line or steers the terminal, and a
// NUL cuts nothing.
class HostileReplay : public testing::TestWithParam<HostileName>
{
};

TEST_P(HostileReplay, IsRefusedNamingTheFileAndTheLinePrintable)
{
    const ScratchFolder folder;
    const std::string log = folder / GetParam().bytes;
    const std::string event("\x1b]0;PWNED\a\0cut", 14);
    std::ofstream(log, std::ios::binary)
        << "pexa-wire-log 1 monotonic 5.000000\n0 " << event << " 41\n";
    SimProcess sim({"--replay", log});
    EXPECT_EQ(sim.exitStatus(), 2);
    EXPECT_EQ(sim.standardError(), "pexa-sim: " + folder / GetParam().shown +
                                       R"(:2: unknown event '\x1b]0;PWNED\x07\x00cut')"
                                       "\n");
}

INSTANTIATE_TEST_SUITE_P(PexaSimProgram, HostileReplay, testing::ValuesIn(hostileNames()),
                         [](const auto& info) { return std::string(info.param.what); });

// Held for exactly as long as its simulator lives: a second one is refused,
// and once the holder has died, even without cleaning up, the link is free.
TEST(PexaSimProgram, ALinkIsRefusedWhileItsSimulatorLives)
{
    ScratchFile link("device");
    SimProcess first({"--link", link.path().string()});
    const auto firstPath = first.firstLine();
    ASSERT_EQ(fs::read_symlink(link.path()), firstPath);

    // The second simulator gets the same path while the first still runs. It must fail before
    // printing a path and leave the link and the first one's service as they were, which the
    // request through the link confirms.
    SimProcess second({"--link", link.path().string()});
    EXPECT_EQ(second.exitStatus(), 1);
    EXPECT_EQ(second.standardOutput(), "");
    EXPECT_NE(second.standardError().find("refusing to take " + link.path().string() +
                                          ": a running pexa-sim"),
              std::string::npos)
        << second.standardError();
    EXPECT_EQ(fs::read_symlink(link.path()), firstPath) << "the link stays with the first";
    EXPECT_EQ(SimHost(link.path().string()).ask(0, 1), Bytes{0x50});

    // SIGKILL cannot be caught, so the first simulator has no chance to remove its link. The -1
    // stands for an end by signal rather than an exit code, and the next check makes sure there
    // really is a stale link for the third one to take over.
    first.signal(SIGKILL);
    EXPECT_EQ(first.exitStatus(), -1);
    ASSERT_TRUE(fs::is_symlink(fs::symlink_status(link.path()))) << "left behind";
    SimProcess third({"--link", link.path().string()});
    const auto thirdPath = third.firstLine();
    ASSERT_FALSE(thirdPath.empty()) << third.standardError();
    EXPECT_EQ(fs::read_symlink(link.path()), thirdPath);
    EXPECT_EQ(SimHost(link.path().string()).ask(0, 1), Bytes{0x50});

    third.signal(SIGTERM);
    EXPECT_EQ(third.exitStatus(), 0);
    EXPECT_FALSE(fs::exists(fs::symlink_status(link.path())));
    // The folder must be empty after a normal stop, so the lock file beside the link has to go as
    // well, including when an earlier holder was killed.
    EXPECT_TRUE(fs::is_empty(link.path().parent_path())) << "nothing left beside the link";
}

// The name beside the link, in a shared folder, may have been planted by
// another user to make the simulator write elsewhere.
struct PlantedNames
{
    fs::path lock;   // where the simulator will look for its lock
    fs::path victim; // a file of the simulator's user, not to be written
};

// plant prepares the lock path before the simulator starts; the lambdas below capture nothing, so
// they convert to this plain function pointer. reason is the end of the expected message.
struct PlantedLockCase
{
    const char* name;
    void (*plant)(const PlantedNames& names);
    const char* reason;
};

void PrintTo(const PlantedLockCase& c, std::ostream* os)
{
    *os << c.name;
}

class PlantedLock : public testing::TestWithParam<PlantedLockCase>
{
};

TEST_P(PlantedLock, IsRefusedAndTheFileBehindItKept)
{
    ScratchFile link("device");
    // This must match the name the simulator derives, the link path with .lock appended. With any
    // other name the planted file would not be in its way.
    const fs::path lock = link.path().string() + ".lock";
    const fs::path victim = link.path().parent_path() / "victim";
    std::ofstream(victim) << "keep me\n";
    GetParam().plant({lock, victim});

    SimProcess sim({"--link", link.path().string()});
    EXPECT_EQ(sim.exitStatus(), 1);
    EXPECT_EQ(sim.standardOutput(), "");
    // The whole error text is compared, so changing the wording or adding a line breaks these
    // cases.
    EXPECT_EQ(sim.standardError(), "pexa-sim: refusing to use " + lock.string() +
                                       " as the lock: " + GetParam().reason + "\n");
    // The victim's content is checked through its own name, since a write through a symbolic or
    // hard link at the lock path would land in this very file.
    EXPECT_EQ(fileLines(victim), std::vector<std::string>{"keep me"});
    EXPECT_FALSE(fs::exists(fs::symlink_status(link.path()))) << "no link made";
}

INSTANTIATE_TEST_SUITE_P(
    PexaSimProgram, PlantedLock,
    testing::Values(PlantedLockCase{"SymbolicLink",
                                    [](const PlantedNames& names) {
                                        // Opening the lock in the usual way would follow this link
                                        // and reach the victim.
                                        fs::create_symlink(names.victim, names.lock);
                                    },
                                    "it is a symbolic link"},
                    PlantedLockCase{"HardLink",
                                    [](const PlantedNames& names) {
                                        // A hard link is the same file under a second name and has
                                        // no link to follow, so it can be told only by the file's
                                        // link count.
                                        fs::create_hard_link(names.victim, names.lock);
                                    },
                                    "it has other hard links"},
                    PlantedLockCase{"Fifo",
                                    [](const PlantedNames& names) {
                                        // Opening a FIFO can block until someone opens the other
                                        // end, so the simulator has to turn it down rather than
                                        // hang. ASSERT_EQ is usable here because the lambda
                                        // returns void.
                                        ASSERT_EQ(::mkfifo(names.lock.c_str(), 0644), 0)
                                            << std::strerror(errno);
                                    },
                                    "not a regular file"}),
    [](const auto& info) { return info.param.name; });

// Only root can give a file away; elsewhere these cases cannot be set up.
constexpr uid_t kNobody = 65534;

TEST(PexaSimProgram, RefusesALockFileOfAnotherUser)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to make a file of another user";
    ScratchFile link("device");
    const fs::path lock = link.path().string() + ".lock";
    std::ofstream(lock) << "keep me\n";
    // The file is made first and given away afterwards, so that its owner is the one thing wrong
    // with it: it is a regular file with no other links.
    ASSERT_EQ(::chown(lock.c_str(), kNobody, kNobody), 0) << std::strerror(errno);

    SimProcess sim({"--link", link.path().string()});
    EXPECT_EQ(sim.exitStatus(), 1);
    EXPECT_EQ(sim.standardError(), "pexa-sim: refusing to use " + lock.string() +
                                       " as the lock: it belongs to another user (uid 65534)\n");
    EXPECT_EQ(fileLines(lock), std::vector<std::string>{"keep me"});
}

TEST(PexaSimProgram, RefusesALinkOfAnotherUserByName)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to make a link of another user";
    ScratchFile link("device");
    fs::create_symlink("/dev/pts/nonexistent", link.path());
    // lchown changes the owner of the link itself. chown would follow it to a target that does not
    // exist and fail.
    ASSERT_EQ(::lchown(link.path().c_str(), kNobody, kNobody), 0) << std::strerror(errno);

    SimProcess sim({"--link", link.path().string()});
    EXPECT_EQ(sim.exitStatus(), 1);
    EXPECT_EQ(sim.standardError(), "pexa-sim: refusing to replace " + link.path().string() +
                                       ": it belongs to another user (uid 65534); choose "
                                       "another --link\n");
    // The old target must still be there: the refusal may not first remove the link and then
    // complain.
    EXPECT_EQ(fs::read_symlink(link.path()), "/dev/pts/nonexistent");
}

TEST(PexaSimProgram, HelpListsEveryOptionOnStandardOutput)
{
    for (const char* help : {"--help", "-h"}) {
        SimProcess sim({help});
        EXPECT_EQ(sim.exitStatus(), 0) << help;
        const auto usage = sim.standardOutput();
        EXPECT_TRUE(usage.starts_with("usage: pexa-sim")) << help << ": " << usage;
        // Options are searched together with their placeholders, so renaming one in the usage text
        // fails here too. The list is kept by hand; an option added to the program is checked only
        // once it is added here.
        for (const char* option :
             {"--link PATH", "--log FILE", "--pace-baud B", "--adapter-latency MS", "--silent",
              "--short N", "--extra N", "--dribble US", "--garbage P", "--hangup-after N",
              "--chatter", "--seed S", "--replay FILE", "--speed F", "--loop", "-h, --help",
              "--version"})
            EXPECT_NE(usage.find(option), std::string::npos) << help << " lists no " << option;
        EXPECT_EQ(sim.standardError(), "") << help;
    }
}

TEST(PexaSimProgram, VersionIsTheProjectVersion)
{
    SimProcess sim({"--version"});
    EXPECT_EQ(sim.exitStatus(), 0);
    // PEXA_EXPECTED_VERSION must be a string literal, because it is joined with its neighbours at
    // compile time into one expected line.
    EXPECT_EQ(sim.standardOutput(), "pexa-sim " PEXA_EXPECTED_VERSION "\n");
    EXPECT_EQ(sim.standardError(), "");
}

} // namespace
} // namespace pexa::test
