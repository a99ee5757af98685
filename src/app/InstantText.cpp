// SPDX-License-Identifier: MIT
#include "app/InstantText.h"

#include <QDateTime>

#include <algorithm>

namespace pexa {

namespace {
QString agoText(std::chrono::steady_clock::duration ago)
{
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                             std::max(ago, std::chrono::steady_clock::duration::zero()))
                             .count();
    constexpr long long kMinute = 60;
    constexpr long long kHour = 60 * kMinute;
    if (seconds < kMinute)
        return QStringLiteral("%1 s ago").arg(seconds);
    if (seconds < kHour)
        return QStringLiteral("%1 min %2 s ago").arg(seconds / kMinute).arg(seconds % kMinute);
    return QStringLiteral("%1 h %2 min ago").arg(seconds / kHour).arg(seconds % kHour / kMinute);
}
} // namespace

QString wallTimeText(std::chrono::system_clock::time_point wall)
{
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(
        std::chrono::duration_cast<std::chrono::milliseconds>(wall.time_since_epoch()).count());
    return at.toString(at.date() == QDate::currentDate()
                           ? QStringLiteral("HH:mm:ss.zzz")
                           : QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

QString instantText(std::chrono::system_clock::time_point wall,
                    std::chrono::steady_clock::duration ago)
{
    return QStringLiteral("at %1 · %2").arg(wallTimeText(wall), agoText(ago));
}

} // namespace pexa
