// SPDX-License-Identifier: MIT
#include "SimHost.h"

#include "pexa-sim/RecordedDevice.h"
#include "protocol/PollTable.h"
#include "wirelog/WireLogFormat.h"
#include "wirelog/WireLogReader.h"

#include <algorithm>
#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <iostream>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <thread>

namespace pexa::test {
namespace {

using namespace std::chrono;
using FileKind = wirelog::WireLogEvent::Kind;

const Bytes kPoll(protocol::kPollRequests.begin(), protocol::kPollRequests.end());

// Repeats the eight request bytes: polls(3) gives 24, with the frame request 0x41 at indexes 0, 8
// and 16 and seven other requests after each.
Bytes polls(std::size_t count)
{
    Bytes requests;
    for (std::size_t i = 0; i < count; ++i)
        requests.insert(requests.end(), kPoll.begin(), kPoll.end());
    return requests;
}

// What a host got back, request by request, until the line hung up.
struct Session
{
    std::vector<Bytes> replies;
    bool hungUp = false;
};

// Sends each request once the reply before is in: replyLength(i) bytes for
// the i-th, or all up to the hang-up (SIZE_MAX).
template <typename Length> Session play(SimHost& host, const Bytes& requests, Length replyLength)
{
    Session session;
    // A hang-up ends the loop only after its partial reply is stored, so the request that met it
    // still counts. With a length of 0 receive does not read at all, and hungUp cannot change.
    for (std::size_t i = 0; i < requests.size() && !session.hungUp; ++i) {
        host.send({requests[i]});
        session.replies.push_back(host.receive(replyLength(i)));
        session.hungUp = host.hungUp();
    }
    return session;
}

// Waits until the device has logged taking up count requests, so that a
// stop does not cut the log short.
bool waitUntilLogged(const std::filesystem::path& file, std::size_t count)
{
    const auto deadline = steady_clock::now() + kPatience;
    for (;;) {
        // The log is read afresh each round while the device may still be writing it; a last event
        // line caught half written is left out of the events, not refused. The deadline comes
        // after the count, so a log that is already complete passes even when time is up.
        const auto events = wirelog::readWireLog(file).events;
        const auto taken = std::count_if(events.begin(), events.end(), [](const auto& e) {
            return e.event.kind == FileKind::HostBytes;
        });
        if (static_cast<std::size_t>(taken) >= count)
            return true;
        if (steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(1ms);
    }
}

// One request of a log and the device's writes that answered it: each
// write's delay from the request and its bytes.
struct LoggedExchange
{
    std::uint8_t request = 0;
    std::vector<std::pair<microseconds, Bytes>> writes;
    bool operator==(const LoggedExchange&) const = default;
};

struct LoggedLine
{
    std::vector<LoggedExchange> exchanges;
    bool hungUp = false;
};

// Groups a log by request: a host event opens an exchange, and the device writes after it belong
// to that exchange until the next host event. The log must have a host event before its first
// device write, since back() needs an exchange to add to.
LoggedLine loggedLine(const std::filesystem::path& file)
{
    LoggedLine line;
    microseconds requestTime{};
    for (const auto& [event, number] : wirelog::readWireLog(file).events) {
        if (event.kind == FileKind::HostBytes) {
            line.exchanges.push_back({event.bytes.at(0), {}});
            requestTime = event.time;
        } else if (event.kind == FileKind::DeviceBytes) {
            // The delay runs from the request, not from the start of the log, so the host's pauses
            // between requests stay out of the comparison. A request at 5000 and a write at 7000
            // give 2000 us.
            line.exchanges.back().writes.emplace_back(event.time - requestTime, event.bytes);
        } else if (event.kind == FileKind::HungUp) {
            line.hungUp = true;
        }
    }
    return line;
}

// The largest difference in any write's delay between two logs of the same
// exchanges; nothing when the exchanges differ in their bytes.
std::optional<microseconds> worstTimingDifference(const LoggedLine& a, const LoggedLine& b)
{
    if (a.exchanges.size() != b.exchanges.size())
        return std::nullopt;
    microseconds worst{};
    for (std::size_t i = 0; i < a.exchanges.size(); ++i) {
        const auto& x = a.exchanges[i];
        const auto& y = b.exchanges[i];
        if (x.request != y.request || x.writes.size() != y.writes.size())
            return std::nullopt;
        for (std::size_t w = 0; w < x.writes.size(); ++w) {
            if (x.writes[w].second != y.writes[w].second)
                return std::nullopt;
            // Early and late count alike: delays of 300 and 250 us differ by 50, whichever log has
            // which. Without any writes the result is 0 us, which is still a value and not
            // nullopt.
            worst = std::max(worst, abs(x.writes[w].first - y.writes[w].first));
        }
    }
    return worst;
}

// One faulty device: its options and how many bytes the recording host waits for. The two have to
// agree: in ExtraBytes, 10 bytes of a short frame and 3 extra make a frameLength of 13.
struct FaultCase
{
    const char* name;
    std::vector<std::string> options;
    std::size_t frameLength;                  // bytes answering a frame request
    std::optional<std::size_t> hangUpRequest; // the index of the last request answered
    bool silent = false;
};

void PrintTo(const FaultCase& c, std::ostream* os)
{
    *os << c.name;
}

class ReplayOfFaults : public testing::TestWithParam<FaultCase>
{
};

// The delays a replay keeps are checked loosely here, as a condition, so
// that a loaded machine cannot fail the test; the worst difference is
// printed, and the bench measures it.
constexpr auto kGenerousTiming = 50ms;

TEST_P(ReplayOfFaults, GivesTheRecordedRepliesAtTheirRecordedTimes)
{
    const auto& fault = GetParam();
    const auto requests = polls(3);
    ScratchFolder folder;
    const auto recording = folder / "recording.log";
    const auto replayed = folder / "replayed.log";

    auto options = fault.options;
    options.insert(options.end(), {"--log", recording});
    SimProcess device(options);
    SimHost recordingHost(device.firstLine());
    const auto recorded = play(recordingHost, requests, [&](std::size_t i) -> std::size_t {
        if (fault.silent)
            return 0;
        const bool frame = requests[i] == protocol::kFrameRequest;
        if (fault.hangUpRequest == i)
            return SIZE_MAX;
        return frame ? fault.frameLength : 1;
    });
    EXPECT_EQ(recorded.hungUp, fault.hangUpRequest.has_value());
    ASSERT_TRUE(waitUntilLogged(recording, recorded.replies.size()));
    if (!recorded.hungUp)
        device.signal(SIGTERM);
    ASSERT_EQ(device.exitStatus(), 0);

    SimProcess replay({"--replay", recording, "--log", replayed});
    SimHost host(replay.firstLine());
    const auto again = play(host, requests, [&](std::size_t i) {
        const bool last = i + 1 == recorded.replies.size();
        return last && recorded.hungUp ? SIZE_MAX : recorded.replies.at(i).size();
    });
    EXPECT_EQ(again.replies, recorded.replies);
    EXPECT_EQ(again.hungUp, recorded.hungUp);
    if (!again.hungUp) {
        EXPECT_EQ(host.listen(), Bytes{}) << "bytes the recording does not have";
        ASSERT_TRUE(waitUntilLogged(replayed, requests.size()));
        replay.signal(SIGTERM);
    }
    EXPECT_EQ(replay.exitStatus(), 0);
    EXPECT_EQ(replay.standardError(), "");

    const auto original = loggedLine(recording);
    const auto copy = loggedLine(replayed);
    EXPECT_EQ(copy.hungUp, original.hungUp);
    const auto worst = worstTimingDifference(original, copy);
    ASSERT_TRUE(worst) << "the replay's log differs from the recording in its bytes";
    EXPECT_LE(*worst, kGenerousTiming);
    std::cout << "[ figure ] " << fault.name << ": worst difference in a write's delay "
              << worst->count() << " us\n";
}

INSTANTIATE_TEST_SUITE_P(
    Replay, ReplayOfFaults,
    testing::Values(FaultCase{"GarbageShortDribble",
                              {"--garbage", "0.01", "--short", "200", "--dribble", "300", "--seed",
                               "7"},
                              200,
                              std::nullopt},
                    // Hung up at the second poll's frame request.
                    FaultCase{"HangUpMidFrame",
                              {"--hangup-after", std::to_string(protocol::kPollReplyCount + 1),
                               "--dribble", "300"},
                              256,
                              protocol::kPollReplyCount},
                    FaultCase{"ExtraBytes", {"--short", "10", "--extra", "3"}, 13, std::nullopt},
                    FaultCase{"NoReply", {"--silent"}, 0, std::nullopt, true}),
    [](const auto& info) { return info.param.name; });

void writeFile(const std::filesystem::path& file, const std::string& text)
{
    std::ofstream(file, std::ios::binary) << text;
}

// Two register requests, 00 and 01, answered after 1 ms and 2 ms.
const std::string kTwoRegisters =
    "pexa-wire-log 1 monotonic 100.000000\n0 host 00\n1000 dev 50\n5000 host 01\n7000 dev 58\n";

TEST(Replay, HangsUpAtTheEndOrLoops)
{
    ScratchFile log("two.log");
    writeFile(log.path(), kTwoRegisters);

    SimProcess once({"--replay", log.path().string()});
    SimHost host(once.firstLine());
    EXPECT_EQ(host.ask(0x00, 1), Bytes{0x50});
    EXPECT_EQ(host.ask(0x01, 1), Bytes{0x58});
    EXPECT_FALSE(host.hungUp());
    // hungUp() tells only what a read has met, so it takes a third request, one more than the
    // recording holds, to see the line drop: the read ends at the hang-up without a byte.
    EXPECT_EQ(host.ask(0x00, 1), Bytes{});
    EXPECT_TRUE(host.hungUp()) << "the line outlived its recording";
    EXPECT_EQ(once.exitStatus(), 0);

    SimProcess looping({"--replay", log.path().string(), "--loop"});
    SimHost loopHost(looping.firstLine());
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(loopHost.ask(0x00, 1), Bytes{0x50}) << "round " << round;
        EXPECT_EQ(loopHost.ask(0x01, 1), Bytes{0x58}) << "round " << round;
    }
    EXPECT_FALSE(loopHost.hungUp());
    looping.signal(SIGTERM);
    EXPECT_EQ(looping.exitStatus(), 0);
}

TEST(Replay, SpeedScalesTheRecordedDelays)
{
    ScratchFolder folder;
    // One reply byte after 40 ms, the next 40 ms later.
    writeFile(folder / "slow.log",
              "pexa-wire-log 1 monotonic 1.000000\n0 host 41\n40000 dev 01\n80000 dev 02\n");
    // The speed divides the delays: at 0.5 the writes are due after 80 and 160 ms, at 4 after 10
    // and 20 ms.
    for (const double speed : {0.5, 4.0}) {
        const auto replayed = folder / "replayed.log";
        SimProcess replay(
            {"--replay", folder / "slow.log", "--speed", std::to_string(speed), "--log", replayed});
        SimHost host(replay.firstLine());
        EXPECT_EQ(host.ask(0x41, 2), (Bytes{1, 2})) << speed;
        replay.signal(SIGTERM);
        EXPECT_EQ(replay.exitStatus(), 0);

        const auto writes = loggedLine(replayed).exchanges.at(0).writes;
        ASSERT_EQ(writes.size(), 2U) << speed;
        // A wait never ends early; a loaded machine can only make it late,
        // and a quarter of 80 ms leaves it 60 ms for that.
        if (speed < 1) {
            EXPECT_GE(writes[0].first, 80ms);
            EXPECT_GE(writes[1].first, 160ms);
        } else {
            EXPECT_GE(writes[1].first, 20ms);
            EXPECT_LT(writes[1].first, 80ms) << "not faster than recorded";
        }
    }
}

TEST(Replay, BytesTheRecordingDoesNotHaveAreReportedWithTheirPlace)
{
    ScratchFolder folder;
    writeFile(folder / "two.log", kTwoRegisters);
    SimProcess replay({"--replay", folder / "two.log", "--loop"});
    SimHost host(replay.firstLine());
    // Text the device never saw gets no answer and leaves the recording
    // where it was; another request takes the recorded one's reply.
    host.send({'a'});
    EXPECT_EQ(host.ask(0x00, 1), Bytes{0x50});
    EXPECT_EQ(host.ask(0x02, 1), Bytes{0x58});
    EXPECT_EQ(host.listen(), Bytes{});
    replay.signal(SIGTERM);
    EXPECT_EQ(replay.exitStatus(), 0);
    const auto log = folder / "two.log";
    EXPECT_EQ(replay.standardError(), "pexa-sim: " + log +
                                          ":2: the host's byte 1 is 61 where the recording has 00; "
                                          "left unanswered\n"
                                          "pexa-sim: " +
                                          log +
                                          ":4: the host's byte 3 is 02 where the recording has 01; "
                                          "answered as recorded\n");

    // Recorded text that the host does not send again is passed over.
    writeFile(log, "pexa-wire-log 1 monotonic 1.000000\n0 host 00\n10 dev 50\n20 text 6869\n"
                   "30 host 01\n40 dev 58\n");
    SimProcess skipping({"--replay", log});
    SimHost skippingHost(skipping.firstLine());
    EXPECT_EQ(skippingHost.ask(0x00, 1), Bytes{0x50});
    EXPECT_EQ(skippingHost.ask(0x01, 1), Bytes{0x58});
    skipping.signal(SIGTERM);
    EXPECT_EQ(skipping.exitStatus(), 0);
    EXPECT_EQ(skipping.standardError(),
              "pexa-sim: " + log +
                  ":4: the host's byte 2 is 01 where the recording has 2 bytes of text; text "
                  "passed over\n");
}

TEST(Replay, ALogOfTheSimulatorsFirstFormatReplays)
{
    ScratchFile log("old.log");
    // Times are in seconds here, and a tx line repeats the request before the reply: "tx 41 0a0b"
    // is the two bytes 0a 0b, 200 us after the request.
    writeFile(log.path(), "50.000000 rx 41\n50.000200 tx 41 0a0b\n50.001000 rx 02\n"
                          "50.001100 tx 02 94\n50.001200 hup\n");
    SimProcess replay({"--replay", log.path().string()});
    SimHost host(replay.firstLine());
    EXPECT_EQ(host.ask(0x41, 2), (Bytes{0x0a, 0x0b}));
    EXPECT_EQ(host.ask(0x02, 1), Bytes{0x94});
    // ask stops at its count and does not look for the hang-up that follows; this read does.
    host.listen();
    EXPECT_TRUE(host.hungUp());
    EXPECT_EQ(replay.exitStatus(), 0);
}

TEST(Replay, ALogCutOffMidLineReplaysItsWholeLinesWithANote)
{
    ScratchFile log("cut.log");
    writeFile(log.path(), kTwoRegisters.substr(0, kTwoRegisters.size() - 4));
    SimProcess replay({"--replay", log.path().string()});
    SimHost host(replay.firstLine());
    EXPECT_EQ(host.ask(0x00, 1), Bytes{0x50});
    host.send({0x01});
    EXPECT_EQ(host.listen(), Bytes{}) << "the cut-off reply was played";
    EXPECT_EQ(host.ask(0x00, 1), Bytes{});
    EXPECT_TRUE(host.hungUp());
    EXPECT_EQ(replay.exitStatus(), 0);
    EXPECT_EQ(replay.standardError(),
              "pexa-sim: " + log.path().string() +
                  ":5: cut off in the middle of the line; replaying the 4 whole lines before it\n");
}

struct BadLogCase
{
    const char* name;
    std::string text;
    std::string error; // after "pexa-sim: FILE:"
};

void PrintTo(const BadLogCase& c, std::ostream* os)
{
    *os << c.name;
}

class BadReplayLog : public testing::TestWithParam<BadLogCase>
{
};

TEST_P(BadReplayLog, IsOneErrorNamingFileAndLineAndExitTwo)
{
    ScratchFile log("bad.log");
    writeFile(log.path(), GetParam().text);
    SimProcess replay({"--replay", log.path().string()});
    // The log is refused before a line is offered, so the test has no path to wait for and the
    // process ends without a signal.
    EXPECT_EQ(replay.exitStatus(), 2);
    EXPECT_EQ(replay.standardOutput(), "") << "served a line";
    EXPECT_EQ(replay.standardError(),
              "pexa-sim: " + log.path().string() + ":" + GetParam().error + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Replay, BadReplayLog,
    testing::Values(
        BadLogCase{"NotALog", "#!/bin/sh\necho hello\n",
                   "1: not a wire log (the first line should start with \"pexa-wire-log\")"},
        BadLogCase{"MalformedFirstReply",
                   "pexa-wire-log 1 monotonic 1.000000\n0 host 00\n1 dev 5\n",
                   "3: malformed dev line"},
        BadLogCase{"ReplyOverTheLineCap",
                   "pexa-wire-log 1 monotonic 1.000000\n0 host 41\n1 dev " +
                       std::string(16386, '0') + "\n",
                   "3: longer than 16384 bytes, the longest line of a wire log"},
        BadLogCase{"NoNewlineInAMegabyte", std::string(1 << 20, 'a'),
                   "1: longer than 16384 bytes, the longest line of a wire log"},
        BadLogCase{"UnknownVersion", "pexa-wire-log 7 monotonic 1.000000\n",
                   "1: unknown version 7 (this reader knows 1)"},
        BadLogCase{"ReplyBeforeItsRequest",
                   "pexa-wire-log 1 monotonic 1.000000\n9000000000000 host 41\n0 dev 00\n",
                   "3: time goes back (0 us, after 9000000000000 us on line 2)"}),
    [](const auto& info) { return info.param.name; });

// Files that are not logs at all, refused before anything is read from them:
// nothing waits for a FIFO's writer or reads /dev/zero without end.
struct BadFileCase
{
    const char* name;
    std::string (*make)(const ScratchFolder& folder); // the path to replay
    std::string error;                                // after "pexa-sim: PATH: "
};

void PrintTo(const BadFileCase& c, std::ostream* os)
{
    *os << c.name;
}

class BadReplayFile : public testing::TestWithParam<BadFileCase>
{
};

TEST_P(BadReplayFile, IsRefusedAtOnceNamingWhatItIsAndExitTwo)
{
    const ScratchFolder folder;
    const auto path = GetParam().make(folder);
    SimProcess replay({"--replay", path});
    EXPECT_EQ(replay.exitStatus(), 2);
    EXPECT_EQ(replay.standardOutput(), "") << "served a line";
    EXPECT_EQ(replay.standardError(), "pexa-sim: " + path + ": " + GetParam().error + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Replay, BadReplayFile,
    testing::Values(BadFileCase{"Directory",
                                [](const ScratchFolder& folder) {
                                    std::filesystem::create_directory(folder / "rec.log");
                                    return folder / "rec.log";
                                },
                                "is a directory, not a wire log"},
                    BadFileCase{"FifoWithoutAWriter",
                                [](const ScratchFolder& folder) {
                                    auto path = folder / "rec.log";
                                    EXPECT_EQ(::mkfifo(path.c_str(), S_IRUSR | S_IWUSR), 0);
                                    return path;
                                },
                                "is a FIFO, not a file: a wire log is read from a file"},
                    BadFileCase{
                        "DevZero", [](const ScratchFolder&) { return std::string("/dev/zero"); },
                        "is a character device, not a file: a wire log is read from a file"}),
    [](const auto& info) { return info.param.name; });

// The log is read as it is played: a bad line past the first reply is met
// on the way, told as it is, and the line hangs up after the replies before.
TEST(Replay, AFaultMidReplayIsToldThenTheLineHangsUpAndItExitsTwo)
{
    ScratchFile log("fault.log");
    writeFile(log.path(), kTwoRegisters + "8000 dev 5\n9000 host 02\n");
    SimProcess replay({"--replay", log.path().string()});
    SimHost host(replay.firstLine());
    EXPECT_EQ(host.ask(0x00, 1), Bytes{0x50});
    EXPECT_EQ(host.ask(0x01, 1), Bytes{0x58});
    host.listen();
    EXPECT_TRUE(host.hungUp());
    EXPECT_EQ(replay.exitStatus(), 2);
    EXPECT_EQ(replay.standardError(),
              "pexa-sim: " + log.path().string() + ":6: malformed dev line\n");
}

struct DelayCase
{
    const char* name;
    microseconds recorded; // from the request to its reply
    double speed;
    microseconds played;
};

void PrintTo(const DelayCase& c, std::ostream* os)
{
    *os << c.name;
}

class RecordedDelay : public testing::TestWithParam<DelayCase>
{
};

// A recording made in memory need not keep to the reader's range, so the
// delays are checked where they are played.
TEST_P(RecordedDelay, IsScaledAndSaturatesInsideTheClock)
{
    wirelog::WireLogContents log;
    log.events = {{{.kind = FileKind::HostBytes, .time = 0us, .bytes = {0x41}}, 2},
                  {{.kind = FileKind::DeviceBytes, .time = GetParam().recorded, .bytes = {7}}, 3},
                  {{.kind = FileKind::HungUp, .time = GetParam().recorded}, 4}};
    sim::RecordedDevice device(log, "mem.log", {.speed = GetParam().speed, .loop = false},
                               [](const std::string&) {});
    const auto reply = device.answer(0x41);
    ASSERT_EQ(reply.parts.size(), 1U);
    EXPECT_EQ(reply.parts[0].after, GetParam().played);
    EXPECT_EQ(reply.hangUpAfter, GetParam().played);
    // As the simulator sets its deadline: counted from a reading of the clock.
    EXPECT_GT((steady_clock::now() + reply.parts[0].after).time_since_epoch(), 0ns);
}

INSTANTIATE_TEST_SUITE_P(Replay, RecordedDelay,
                         testing::Values(DelayCase{"Slowed", 3s, 0.5, 6s},
                                         DelayCase{"Hastened", 3s, 100, 30ms},
                                         DelayCase{"LongestReadSlowest", wirelog::kTimeLimit - 1us,
                                                   0.01, sim::RecordedDevice::kLongestDelay},
                                         DelayCase{"LongestReadFastest", wirelog::kTimeLimit - 1us,
                                                   100, microseconds(90'071'992'547'410)},
                                         DelayCase{"PastTheClock", microseconds::max(), 1,
                                                   sim::RecordedDevice::kLongestDelay},
                                         DelayCase{"Backwards", -1s, 1, 0us}),
                         [](const auto& info) { return info.param.name; });

TEST(Replay, AMissingLogIsNamedWithTheSystemsReason)
{
    ScratchFile log("missing.log");
    SimProcess replay({"--replay", log.path().string()});
    EXPECT_EQ(replay.exitStatus(), 2);
    EXPECT_EQ(replay.standardError(),
              "pexa-sim: " + log.path().string() +
                  ": cannot read the wire log: No such file or directory\n");
}

} // namespace
} // namespace pexa::test
