// SPDX-License-Identifier: MIT
// How the time cursor names its instant: the wall time to the millisecond,
// the date when it is not today, and how long ago in the largest units.

#include "app/InstantText.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <array>
#include <chrono>

namespace pexa::test {
namespace {

using namespace std::chrono_literals;

std::chrono::system_clock::time_point wallOf(const QDateTime& at)
{
    return std::chrono::system_clock::time_point(std::chrono::milliseconds(at.toMSecsSinceEpoch()));
}

struct InstantCase
{
    const char* name;
    QDateTime wall;
    std::chrono::steady_clock::duration ago;
    QString text;
};

TEST(InstantText, NamesTheInstantAndHowLongAgo)
{
    const QDate today = QDate::currentDate();
    const QDateTime at(today, QTime(14, 3, 7, 250));
    const auto cases = std::to_array<InstantCase>({
        {"just now", at, 400ms, "at 14:03:07.250 · 0 s ago"},
        {"seconds", at, 59900ms, "at 14:03:07.250 · 59 s ago"},
        {"minutes", at, 2min + 31s, "at 14:03:07.250 · 2 min 31 s ago"},
        {"hours", at, 3h + 2min + 59s, "at 14:03:07.250 · 3 h 2 min ago"},
        {"another day", QDateTime(today.addDays(-1), QTime(23, 59, 59, 5)), 20h,
         QStringLiteral("at %1 23:59:59.005 · 20 h 0 min ago")
             .arg(today.addDays(-1).toString(Qt::ISODate))},
    });
    for (const InstantCase& c : cases)
        EXPECT_EQ(instantText(wallOf(c.wall), c.ago).toStdString(), c.text.toStdString()) << c.name;
}

} // namespace
} // namespace pexa::test
