// SPDX-License-Identifier: MIT
// The tip on each kind of mark: what happened and when, outside text made
// safe to show.

#include "timeline/MarkText.h"
#include "core/HistoryMarks.h"
#include "support/QtPrinting.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>

using namespace pexa;
using namespace std::chrono_literals;
using Kind = HistoryMark::Kind;

namespace {

// 2027-01-03 14:03:07.250 UTC.
const auto kWhen = std::chrono::system_clock::time_point(1'798'984'987'250ms);

struct TipCase
{
    const char* name;
    Kind kind;
    std::string detail;
    const char* tip;
};

void PrintTo(const TipCase& tipCase, std::ostream* out)
{
    *out << tipCase.name;
}

class MarkTips : public ::testing::TestWithParam<TipCase>
{
};

TEST_P(MarkTips, SayWhatHappenedAndWhenToTheMillisecond)
{
    const HistoryMark mark{.kind = GetParam().kind,
                           .poll = 12,
                           .at = std::chrono::steady_clock::time_point(5s),
                           .wallAt = kWhen,
                           .detail = GetParam().detail};
    EXPECT_EQ(timeline::markTip(mark), QString::fromUtf8(GetParam().tip));
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, MarkTips,
    ::testing::Values(
        TipCase{"ShortFrame", Kind::ShortFrame, "142 of 256 bytes",
                "short frame: 142 of 256 bytes · 14:03:07.250"},
        TipCase{"TimedOutRead", Kind::TimedOutRead, "registers 3, 15",
                "timed-out read: registers 3, 15 · 14:03:07.250"},
        TipCase{"LostRead", Kind::LostRead, "frame hung up",
                "lost read: frame hung up · 14:03:07.250"},
        TipCase{"OutOfStep", Kind::OutOfStep, "input was waiting",
                "out of step: input was waiting · 14:03:07.250"},
        TipCase{"HungUp", Kind::HungUp, "/dev/ttyUSB0", "hang-up: /dev/ttyUSB0 · 14:03:07.250"},
        TipCase{"Reopened", Kind::Reopened, "/dev/ttyUSB0",
                "reopened: /dev/ttyUSB0 · 14:03:07.250"},
        TipCase{"OpenFailedPathCannotSteerATerminal", Kind::OpenFailed,
                "/dev/tty\x1b[2J\nUSB0: Permission denied",
                "could not open: /dev/tty\\x1b[2J\\x0aUSB0: Permission denied · 14:03:07.250"},
        TipCase{"NotUtf8", Kind::HungUp, "/dev/tty\xff", "hang-up: /dev/tty\\xff · 14:03:07.250"},
        TipCase{"Gap", Kind::Gap, "no poll for 1.250 s", "gap: no poll for 1.250 s · 14:03:07.250"},
        TipCase{"NoDetail", Kind::Reopened, "", "reopened · 14:03:07.250"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
