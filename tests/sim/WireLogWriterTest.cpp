// SPDX-License-Identifier: MIT
// The wire log's writing thread: what is added reaches the file in whole
// lines by the flush interval, without a stop; a file that takes nothing
// (a FIFO whose reader never reads) fills the bounded queue, and the log
// stops for that reason while add() keeps returning at once; a write still
// stuck when the stop's wait runs out stops it too, for every later stop. A
// FIFO nobody reads is refused at the start rather than waited on, and a file
// size limit (ulimit -f) stops the log with the system's reason instead of
// ending the process.

#include "wirelog/WireLogWriter.h"
#include "support/Scratch.h"
#include "wirelog/WireLogFile.h"
#include "wirelog/WireLogFormat.h"
#include "wirelog/WireLogReader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace pexa;
using namespace std::chrono_literals;
using Kind = wirelog::WireLogEvent::Kind;

namespace {

wirelog::WireLogEvent deviceBytes(std::chrono::microseconds time, std::size_t count)
{
    return {.kind = Kind::DeviceBytes, .time = time, .bytes = std::vector<std::uint8_t>(count, 7)};
}

// A log for a test that cannot go on without it: the failure is thrown.
wirelog::WireLogFile created(const std::filesystem::path& file)
{
    return posix::valueOrThrow(
        wirelog::WireLogFile::create(file, std::chrono::steady_clock::now()));
}

TEST(WireLogWriterTest, WritesWhatIsAddedByTheFlushIntervalInWholeLines)
{
    const test::ScratchFile file("wire.log");
    wirelog::WireLogWriter writer(created(file.path()),
                                  {.queuedBytes = 1U << 20U, .flushInterval = 50ms});
    std::string expected;
    for (int n = 0; n < 100; ++n) {
        const auto event = deviceBytes(std::chrono::microseconds(n), 256);
        wirelog::appendLine(expected, event);
        writer.add(event);
    }
    const auto header = std::filesystem::file_size(file.path());
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (writer.size() < header + expected.size() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    EXPECT_EQ(writer.size(), header + expected.size()) << "written while the writer runs";
    EXPECT_EQ(wirelog::readWireLog(file.path()).events.size(), 100U);
    EXPECT_TRUE(writer.status().succeeded()) << writer.status().error();
}

TEST(WireLogWriterTest, AFifoWithoutAReaderIsRefusedAtOnce)
{
    const test::ScratchFolder folder;
    const std::filesystem::path fifo = folder.path() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), S_IRUSR | S_IWUSR), 0);
    auto opening = std::async(std::launch::async, [&]() -> std::error_code {
        const auto log = wirelog::WireLogFile::create(fifo, std::chrono::steady_clock::now());
        return log.succeeded() ? std::error_code() : log.error().code();
    });
    if (opening.wait_for(10s) != std::future_status::ready) {
        // A reader lets the waiting open go, so that the suite goes on.
        const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        opening.wait();
        ::close(reader);
        FAIL() << "the open still waits for a reader after 10 s";
    }
    const std::error_code refused = opening.get();
    EXPECT_EQ(refused.value(), ENXIO) << refused.message();
}

// A FIFO whose reader never reads: a file that takes 64 KiB, then nothing.
class UnreadFifoTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(::mkfifo(fifo.c_str(), S_IRUSR | S_IWUSR), 0);
        reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(reader, 0);
    }
    // Ends a write the writer's thread may be stuck in (EPIPE).
    void TearDown() override { ::close(reader); }

    const test::ScratchFolder folder;
    const std::filesystem::path fifo = folder.path() / "fifo";
    int reader = -1;
};

TEST_F(UnreadFifoTest, AFileThatTakesNothingStopsTheLogOnceTheQueueIsFull)
{
    constexpr std::size_t kBound = 256U << 10U;
    constexpr std::size_t kPipe = 64U << 10U;
    {
        wirelog::WireLogWriter writer(created(fifo),
                                      {.queuedBytes = kBound, .flushInterval = 10ms});
        // The pipe takes 64 KiB, then the writer's thread waits in its write
        // and the queue grows until it is full.
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        std::chrono::microseconds time{};
        std::size_t added = 0; // the events' bytes
        while (writer.status().succeeded() && std::chrono::steady_clock::now() < deadline) {
            writer.add(deviceBytes(++time, 256));
            added += 256;
            std::this_thread::sleep_for(20us);
        }
        ASSERT_FALSE(writer.status().succeeded()) << "the log never stopped";
        // An event counts a little more than its bytes, so the queue is full
        // short of its bound in bytes, and no later than what the pipe took
        // past it.
        EXPECT_EQ(writer.status().error(), "the file fell behind with 255 KiB of the log waiting");
        EXPECT_LT(added, kBound + kPipe) << "stopped once the queue held its bound";
        writer.add(deviceBytes(++time, 256)); // taken no more, and returns at once
    }
}

TEST_F(UnreadFifoTest, AWriteStuckAtTheStopStopsTheLog)
{
    {
        wirelog::WireLogWriter writer(created(fifo), {.flushInterval = 10ms});
        // Far more than the pipe takes, far less than the queue's bound: the
        // thread is left in a write that never ends, and nothing fails
        // before the stop.
        for (int n = 0; n < 2000; ++n)
            writer.add(deviceBytes(std::chrono::microseconds(n), 256));
        ASSERT_TRUE(writer.status().succeeded()) << writer.status().error();
        const auto stopped = writer.finish();
        ASSERT_FALSE(stopped.succeeded()) << "the stop said the log was whole";
        EXPECT_EQ(stopped.error(), "the file took no more of the log within 1 s");
        const auto later = writer.finish();
        EXPECT_FALSE(later.succeeded()) << "a later stop";
        EXPECT_EQ(later.error(), stopped.error()) << "a later stop";
        EXPECT_FALSE(writer.status().succeeded());
        EXPECT_EQ(writer.status().error(), stopped.error());
    }
}

TEST(WireLogWriterTest, AFileSizeLimitStopsTheLogAndNotTheProcess)
{
    // The writer's thread is running in the child only.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const test::ScratchFile file("wire.log");
    EXPECT_EXIT(
        {
            // As a shell's ulimit -f leaves a program: the limit's signal
            // would end it.
            std::signal(SIGXFSZ, SIG_DFL);
            wirelog::WireLogWriter writer(created(file.path()), {.flushInterval = 10ms});
            rlimit limit{};
            ::getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = writer.size() + 100;
            ::setrlimit(RLIMIT_FSIZE, &limit);
            writer.add(deviceBytes(1us, 256));
            const auto deadline = std::chrono::steady_clock::now() + 10s;
            while (writer.status().succeeded() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(5ms);
            const auto status = writer.status();
            std::fputs(status.succeeded() ? "no failure" : status.error().c_str(), stderr);
            std::_Exit(status.succeeded() ? EXIT_FAILURE : EXIT_SUCCESS);
        },
        ::testing::ExitedWithCode(EXIT_SUCCESS), "^File too large$");
}

} // namespace
