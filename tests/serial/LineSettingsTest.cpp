// SPDX-License-Identifier: MIT
// Which line settings are reported as not raw.

#include "serial/LineSettings.h"
#include "posix/UniqueFd.h"
#include "support/PtyPair.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <numeric>
#include <poll.h>
#include <system_error>
#include <unistd.h>

using namespace pexa;
using pexa::posix::UniqueFd;
using pexa::test::Bytes;
using pexa::test::PtyPair;
using ::testing::UnorderedElementsAreArray;

namespace {

// Checks which termios settings nonRawSettings names as altering or holding back a byte stream,
// and that rawSettings leaves none of them. The table tests start from a structure that cfmakeraw
// made raw, add settings to it and compare the names returned, without a terminal. The last test
// puts settings on a real pty: throughTheLine sends every byte value from the master and collects
// what the slave's reader gets, so the names are held against what the kernel does.
struct LineCase
{
    const char* name;
    tcflag_t iflag, oflag, cflag, lflag; // set on top of a raw line
    std::vector<std::string> named;
};

void PrintTo(const LineCase& c, std::ostream* out)
{
    *out << c.name;
}

class NonRawSettingsTest : public ::testing::TestWithParam<LineCase>
{
};

TEST_P(NonRawSettingsTest, NamesEachFlagThatAltersBytes)
{
    const auto& c = GetParam();
    termios settings{};
    ::cfmakeraw(&settings);
    settings.c_iflag |= c.iflag;
    settings.c_oflag |= c.oflag;
    settings.c_cflag |= c.cflag;
    settings.c_lflag |= c.lflag;
    // The match is exact, so a surplus name fails as well: the Sane case sets ONLCR and ECHOE
    // among others, yet only the seven names listed may come back.
    EXPECT_THAT(nonRawSettings(settings), UnorderedElementsAreArray(c.named));
}

INSTANTIATE_TEST_SUITE_P(
    Lines, NonRawSettingsTest,
    ::testing::Values(
        LineCase{"Raw", 0, 0, 0, 0, {}},
        // Settings that leave a byte stream as it is.
        LineCase{
            "RawWithHarmlessFlags", IGNBRK | IGNPAR, 0, CLOCAL | CREAD | CRTSCTS | CSTOPB, 0, {}},
        LineCase{"LineEditing", 0, 0, 0, ICANON, {"ICANON"}},
        LineCase{"Echo", 0, 0, 0, ECHO, {"ECHO"}},
        LineCase{"SignalCharacters", 0, 0, 0, ISIG, {"ISIG"}},
        // Extended processing acts on line editing's characters and on
        // lower-casing only; without either it alters nothing.
        LineCase{"ExtendedInputAlone", 0, 0, 0, IEXTEN, {}},
        LineCase{"ExtendedLineEditing", 0, 0, 0, ICANON | IEXTEN, {"ICANON", "IEXTEN"}},
        LineCase{"LowerCasing", IUCLC, 0, 0, IEXTEN, {"IUCLC"}},
        LineCase{"LowerCasingWithoutExtendedInput", IUCLC, 0, 0, 0, {}},
        LineCase{"CrToNl", ICRNL, 0, 0, 0, {"ICRNL"}},
        LineCase{"NlToCr", INLCR, 0, 0, 0, {"INLCR"}},
        LineCase{"IgnoreCr", IGNCR, 0, 0, 0, {"IGNCR"}},
        LineCase{"StripEighthBit", ISTRIP, 0, 0, 0, {"ISTRIP"}},
        LineCase{"OutputFlowControl", IXON, 0, 0, 0, {"IXON"}},
        LineCase{"InputFlowControl", IXOFF, 0, 0, 0, {"IXOFF"}},
        LineCase{"ParityMarks", PARMRK, 0, 0, 0, {"PARMRK"}},
        LineCase{"OutputProcessing", 0, OPOST, 0, 0, {"OPOST"}},
        LineCase{"Cooked", ICRNL, 0, 0, ICANON | ECHO, {"ICANON", "ECHO", "ICRNL"}},
        // A fresh terminal's defaults.
        LineCase{"Sane",
                 ICRNL | IXON,
                 OPOST | ONLCR,
                 CREAD,
                 ISIG | ICANON | IEXTEN | ECHO | ECHOE | ECHOK | ECHOCTL | ECHOKE,
                 {"ICANON", "ECHO", "ISIG", "IEXTEN", "ICRNL", "IXON", "OPOST"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NonRawSettings, NamesAMinimumCountThatStarvesOneByteReads)
{
    struct Case
    {
        cc_t min, time;
        tcflag_t lflag;
        bool named;
    };
    // With VMIN 5 and VTIME 0 a read blocks until five bytes are there, so a one-byte reply would
    // be held back. VMIN 1 or 0 does not wait for more than one byte, VTIME 2 ends the read 0.2 s
    // after the last byte that came, and line editing (ICANON) does not use VMIN.
    for (const Case c : {Case{5, 0, 0, true}, Case{1, 0, 0, false}, Case{0, 0, 0, false},
                         Case{5, 2, 0, false}, Case{5, 0, ICANON, false}}) {
        termios settings{};
        ::cfmakeraw(&settings);
        settings.c_lflag |= c.lflag;
        settings.c_cc[VMIN] = c.min;
        settings.c_cc[VTIME] = c.time;
        const auto named = nonRawSettings(settings);
        // Only this one name is looked for, because the last case sets ICANON, which is named in
        // its own right.
        EXPECT_EQ(std::find(named.begin(), named.end(), "VMIN=5") != named.end(), c.named)
            << "VMIN " << int(c.min) << " VTIME " << int(c.time);
    }
}

TEST(RawSettings, LeavesNothingThatAltersBytesAndKeepsTheSpeed)
{
    // A fresh terminal at 57600 baud with 7 data bits and even parity.
    termios cooked{};
    cooked.c_iflag = ICRNL | IXON | ISTRIP | INPCK;
    cooked.c_oflag = OPOST | ONLCR;
    cooked.c_cflag = CREAD | CLOCAL | CS7 | PARENB;
    cooked.c_lflag = ISIG | ICANON | IEXTEN | ECHO | ECHOE | ECHOK;
    // Together with the zero VTIME this count would be named once ICANON is gone, so rawSettings
    // has to replace it as well as clear the flags.
    cooked.c_cc[VMIN] = 5;
    ::cfsetispeed(&cooked, B57600);
    ::cfsetospeed(&cooked, B57600);

    const termios raw = rawSettings(cooked);
    EXPECT_THAT(nonRawSettings(raw), ::testing::IsEmpty());
    EXPECT_EQ(::cfgetispeed(&raw), B57600);
    EXPECT_EQ(::cfgetospeed(&raw), B57600);
    // CSIZE is a field of two bits and CS7 shares one with CS8 on Linux, so the whole field is
    // compared; testing for any bit of CS8 would let 7 data bits pass.
    EXPECT_EQ(raw.c_cflag & CSIZE, tcflag_t{CS8}) << "8 data bits";
    EXPECT_EQ(raw.c_cflag & PARENB, 0U) << "no parity";
    EXPECT_EQ(raw.c_iflag & INPCK, 0U) << "no parity check";
    EXPECT_EQ(raw.c_cflag & (CREAD | CLOCAL), tcflag_t{CREAD | CLOCAL})
        << "receiver and modem lines as they were";
    EXPECT_EQ(raw.c_cc[VMIN], 1);
    EXPECT_EQ(raw.c_cc[VTIME], 0);
}

Bytes everyByteValue()
{
    Bytes all(256);
    std::iota(all.begin(), all.end(), std::uint8_t{0});
    return all;
}

// What the kernel makes of every byte value sent to a line with these input
// settings: the bytes a reader of the line gets.
Bytes throughTheLine(const termios& settings)
{
    PtyPair pty;
    // Set before anything is sent: the kernel applies these input settings as bytes arrive, not
    // when they are read.
    pty.setSettings(settings);
    const UniqueFd reader(::open(pty.slavePath().c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC));
    if (!reader)
        throw std::system_error(errno, std::system_category(), "open " + pty.slavePath());
    pty.send(everyByteValue());
    // Each setting checked maps a byte to one byte: all 256 come, altered
    // or not.
    Bytes got;
    // One deadline for the whole transfer; a fresh time-out per poll could be stretched by bytes
    // that trickle in.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (got.size() < 256) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd ready{reader.get(), POLLIN, 0};
        // poll takes a negative time-out as no limit, so the remaining time is tested first. Less
        // than one millisecond is cut to 0 and ends the loop too.
        if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0)
            break;
        std::array<std::uint8_t, 512> chunk{};
        const ssize_t n = ::read(reader.get(), chunk.data(), chunk.size());
        if (n <= 0)
            break;
        got.insert(got.end(), chunk.begin(), chunk.begin() + n);
    }
    // May hold fewer than 256 bytes after a time-out, an end or an error; the caller then sees a
    // difference from everyByteValue().
    return got;
}

// The claim behind naming or not naming extended processing, checked
// against the kernel: a setting is named exactly when it alters a byte.
TEST(NonRawSettings, NamesExtendedProcessingExactlyWhenTheKernelAltersAByte)
{
    struct Case
    {
        const char* name;
        tcflag_t iflag, lflag;
    };
    // Neither flag alters a byte alone; together they turn upper case to lower, so 'A' (0x41)
    // arrives as 'a' (0x61).
    for (const Case c : {Case{"IEXTEN", 0, IEXTEN}, Case{"IUCLC", IUCLC, 0},
                         Case{"IEXTEN IUCLC", IUCLC, IEXTEN}}) {
        termios settings{};
        ::cfmakeraw(&settings);
        settings.c_iflag |= c.iflag;
        settings.c_lflag |= c.lflag;
        const bool altered = throughTheLine(settings) != everyByteValue();
        EXPECT_EQ(!nonRawSettings(settings).empty(), altered)
            << c.name << " on a raw line: the kernel " << (altered ? "alters" : "passes")
            << " bytes, named: " << ::testing::PrintToString(nonRawSettings(settings));
    }
}

} // namespace
