// SPDX-License-Identifier: MIT
// Which line settings are reported as not raw.

#include "serial/LineSettings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

using namespace pexa;
using ::testing::UnorderedElementsAreArray;

namespace {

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
        LineCase{"ExtendedInput", 0, 0, 0, IEXTEN, {"IEXTEN"}},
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
    for (const Case c : {Case{5, 0, 0, true}, Case{1, 0, 0, false}, Case{0, 0, 0, false},
                         Case{5, 2, 0, false}, Case{5, 0, ICANON, false}}) {
        termios settings{};
        ::cfmakeraw(&settings);
        settings.c_lflag |= c.lflag;
        settings.c_cc[VMIN] = c.min;
        settings.c_cc[VTIME] = c.time;
        const auto named = nonRawSettings(settings);
        EXPECT_EQ(std::find(named.begin(), named.end(), "VMIN=5") != named.end(), c.named)
            << "VMIN " << int(c.min) << " VTIME " << int(c.time);
    }
}

} // namespace

namespace {

TEST(RawSettings, LeavesNothingThatAltersBytesAndKeepsTheSpeed)
{
    // A fresh terminal at 57600 baud with 7 data bits and even parity.
    termios cooked{};
    cooked.c_iflag = ICRNL | IXON | ISTRIP | INPCK;
    cooked.c_oflag = OPOST | ONLCR;
    cooked.c_cflag = CREAD | CLOCAL | CS7 | PARENB;
    cooked.c_lflag = ISIG | ICANON | IEXTEN | ECHO | ECHOE | ECHOK;
    cooked.c_cc[VMIN] = 5;
    ::cfsetispeed(&cooked, B57600);
    ::cfsetospeed(&cooked, B57600);

    const termios raw = rawSettings(cooked);
    EXPECT_THAT(nonRawSettings(raw), ::testing::IsEmpty());
    EXPECT_EQ(::cfgetispeed(&raw), B57600);
    EXPECT_EQ(::cfgetospeed(&raw), B57600);
    EXPECT_EQ(raw.c_cflag & CSIZE, tcflag_t{CS8}) << "8 data bits";
    EXPECT_EQ(raw.c_cflag & PARENB, 0U) << "no parity";
    EXPECT_EQ(raw.c_iflag & INPCK, 0U) << "no parity check";
    EXPECT_EQ(raw.c_cflag & (CREAD | CLOCAL), tcflag_t{CREAD | CLOCAL})
        << "receiver and modem lines as they were";
    EXPECT_EQ(raw.c_cc[VMIN], 1);
    EXPECT_EQ(raw.c_cc[VTIME], 0);
}

} // namespace
