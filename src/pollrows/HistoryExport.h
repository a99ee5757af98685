// SPDX-License-Identifier: MIT
#pragma once

#include "posix/Result.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace pexa {
class HistorySource;
} // namespace pexa

// A span of the history written to a file as pexa-capture writes its polls.
namespace pexa::poll_rows {

// The polls first to end (one past the last) of a history.
struct PollSpan
{
    std::uint64_t first = 0;
    std::uint64_t end = 0;
    bool operator==(const PollSpan&) const = default;
};

// From cursor a to cursor b, both polls included, in either order; all the
// history holds when either is unset. Only polls still held are in it.
PollSpan exportSpan(const HistorySource& history, std::optional<std::uint64_t> a,
                    std::optional<std::uint64_t> b);

// Writes the span's polls to path, whole or not at all: for a name ending in
// ".csv" (in any case) as pexa-capture's --csv file, else as its JSON Lines
// of polls. Sequences count from 1 and times from 0 at the span's first
// poll; link events are left out. A day of polls is gigabytes: they go to
// the file a piece at a time, never held whole. Fails with the system's
// reason, as saveWholeFile() does.
posix::Result<void, QString> exportHistory(const HistorySource& history, PollSpan span,
                                           const QString& path);

} // namespace pexa::poll_rows
