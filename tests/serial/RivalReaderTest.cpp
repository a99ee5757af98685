// SPDX-License-Identifier: MIT
// Another program reading the same line: it can take the bytes a wait of the
// port saw before the port's own take does. Here it always does, at that
// very moment: ppoll is replaced for the whole process, and once a test arms
// the rival, every wait that sees input on the port's descriptor returns
// only after a second descriptor on the line has taken all of it.

#include "posix/QuitRequest.h"
#include "posix/UniqueFd.h"
#include "serial/SerialPort.h"
#include "support/PtyPair.h"
#include "support/Repeating.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <future>
#include <optional>
#include <poll.h>
#include <system_error>
#include <thread>
#include <unistd.h>

using namespace pexa;
using namespace pexa::test;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {
std::atomic<int> watchedFd{-1};
std::atomic<int> rivalFd{-1};
// Wake-ups the rival leaves to the port before it takes the bytes of every
// one after.
std::atomic<int> wakeUpsLeftAlone{0};
std::atomic<std::size_t> stolen{0};

void rivalTakesAll()
{
    if (wakeUpsLeftAlone.load() > 0) {
        --wakeUpsLeftAlone;
        return;
    }
    std::array<std::uint8_t, 4096> bytes{};
    for (;;) {
        const ssize_t n = ::read(rivalFd.load(), bytes.data(), bytes.size());
        if (n <= 0)
            return;
        stolen += static_cast<std::size_t>(n);
    }
}
} // namespace

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name): glibc's names are reserved
extern "C" int ppoll(pollfd* fds, nfds_t count, const timespec* timeout, const sigset_t* mask)
{
    using Call = int (*)(pollfd*, nfds_t, const timespec*, const sigset_t*);
    static const auto real = reinterpret_cast<Call>(::dlsym(RTLD_NEXT, "ppoll"));
    const int ready = real(fds, count, timeout, mask);
    if (ready > 0 && count > 0 && fds[0].fd == watchedFd.load() && (fds[0].revents & POLLIN) != 0)
        rivalTakesAll();
    return ready;
}

namespace {

constexpr SerialPort::Seconds kTimeout{0.5};
constexpr auto kPeriod = 50ms;

struct RivalCase
{
    const char* name;
    std::size_t maxBytes;
    // Bursts of the device, one every kPeriod; 0 sends on until the read ends.
    int bursts;
    int wakeUpsLeftAlone;
    // What the read gives: the first burst, or nothing.
    bool takesFirstBurst;
};

void PrintTo(const RivalCase& c, std::ostream* out)
{
    *out << c.name;
}

// The rival, on a descriptor of its own on the open port's line, at work
// while it lives.
class Rival
{
public:
    Rival(const SerialPort& port, int wakeUpsLeft)
        : m_fd(::open(port.path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC))
    {
        if (!m_fd)
            throw std::system_error(errno, std::system_category(), "open for the rival");
        rivalFd = m_fd.get();
        stolen = 0;
        wakeUpsLeftAlone = wakeUpsLeft;
        watchedFd = port.fileDescriptor();
    }
    ~Rival()
    {
        watchedFd = -1;
        rivalFd = -1;
    }
    Rival(const Rival&) = delete;
    Rival& operator=(const Rival&) = delete;

private:
    posix::UniqueFd m_fd;
};

const Bytes kBurst{0x21, 0x22, 0x23, 0x24, 0x25};

class RivalReaderTest : public ::testing::TestWithParam<RivalCase>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(port.open().succeeded());
        rival.emplace(port, GetParam().wakeUpsLeftAlone);
    }

    PtyPair pty;
    SerialPort port{pty.slavePath(), "pty", "test", kTimeout};
    std::optional<Rival> rival;
};

TEST_P(RivalReaderTest, EveryReadKeepsItsBoundsWhateverTheRivalTakes)
{
    const auto& c = GetParam();
    const auto start = Clock::now();
    std::atomic<bool> ended = false;
    auto reading = std::async(std::launch::async, [&] {
        ReadResult result = port.read(c.maxBytes);
        ended = true;
        return result;
    });
    std::atomic<int> sent = 0;
    {
        const Repeating device(kPeriod, [&] {
            if (c.bursts == 0 ? !ended.load() : sent.load() < c.bursts) {
                pty.send(kBurst);
                ++sent;
            }
        });
        if (reading.wait_for(4 * kTimeout) != std::future_status::ready) {
            // The read is stuck in the kernel: with the rival gone, the next
            // byte frees it.
            rival.reset();
            while (reading.wait_for(kPeriod) != std::future_status::ready)
                pty.send({0x00});
            FAIL() << "the read was still waiting " << (4 * kTimeout).count()
                   << " s after it began";
        }
    }
    const auto took = std::chrono::duration<double>(Clock::now() - start);
    const ReadResult result = reading.get();
    EXPECT_GT(stolen.load(), 0U) << "the rival took nothing";

    EXPECT_EQ(result.ending, IoEnding::TimedOut);
    EXPECT_EQ(result.bytes, c.takesFirstBurst ? std::optional<Bytes>(kBurst) : std::nullopt);
    EXPECT_FALSE(port.hasHungUp());
    // A wait the rival woke for nothing goes on to the same end: one time-out
    // after the read began, or after the one burst it took.
    const auto end = kTimeout + (c.takesFirstBurst ? kPeriod : 0ms);
    EXPECT_GE(took, end - 50ms);
    EXPECT_LT(took, end + 200ms);
    std::printf("%s: the read ended after %.3f s (its time-out %.3f s)\n", c.name, took.count(),
                kTimeout.count());
}

INSTANTIATE_TEST_SUITE_P(Reads, RivalReaderTest,
                         ::testing::Values(
                             // A blocking take would wait for a byte that never comes.
                             RivalCase{"RegisterReadWhoseReplyIsTaken", 1, 1, 0, false},
                             // Bytes keep coming, and every one is taken before the port's take.
                             RivalCase{"RegisterReadWhileTheRivalTakesEveryByte", 1, 0, 0, false},
                             RivalCase{"FrameReadWhileTheRivalTakesEveryByte", 256, 0, 0, false},
                             // The read has bytes; the wait after them is still one time-out.
                             RivalCase{"FrameReadWhoseLaterBytesAreTaken", 256, 0, 1, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A quit request stands for the rest of the process: the case runs in a
// child process of its own, which SIGALRM ends should the read never end.
TEST(RivalReaderQuitTest, AQuitRequestEndsAReadWhoseReplyTheRivalTook)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ::alarm(3);
            const PtyPair pty;
            SerialPort port(pty.slavePath(), "pty", "test");
            if (!port.open().succeeded())
                std::_Exit(2);
            const Rival rival(port, 0);
            std::thread device([&] {
                std::this_thread::sleep_for(kPeriod);
                pty.send(kBurst);
                std::this_thread::sleep_for(4 * kPeriod);
                posix::requestQuit();
            });
            const auto start = Clock::now();
            const ReadResult result = port.read(1);
            const auto took = Clock::now() - start;
            device.join();
            const bool cut = result.ending == IoEnding::Failed &&
                             result.error == std::errc::operation_canceled && stolen.load() > 0;
            // At once: the quit came 250 ms in, the read's time-out is 1 s.
            std::_Exit(cut && took < 500ms ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
