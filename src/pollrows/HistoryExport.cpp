// SPDX-License-Identifier: MIT
#include "pollrows/HistoryExport.h"

#include "core/HistorySource.h"
#include "platform/FileSaver.h"
#include "pollrows/PollFields.h"
#include "pollrows/PollRows.h"

#include <algorithm>

namespace pexa::poll_rows {

namespace {
// Written when this much has been made: large enough that the writes cost
// little beside the formatting, small enough to stay in the caches.
constexpr std::size_t kPieceBytes = std::size_t{1} << 20;
} // namespace

PollSpan exportSpan(const HistorySource& history, std::optional<std::uint64_t> a,
                    std::optional<std::uint64_t> b)
{
    const PollSpan held{history.firstPoll(), history.endPoll()};
    if (!a || !b)
        return held;
    const std::uint64_t first = std::max(std::min(*a, *b), held.first);
    const std::uint64_t end = std::min(std::max(*a, *b) + 1, held.end);
    return {first, std::max(first, end)};
}

posix::Result<void, QString> exportHistory(const HistorySource& history, PollSpan span,
                                           const QString& path)
{
    const bool csv = path.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive);
    WholeFileWriter file(path);
    if (auto opened = file.open(); !opened.succeeded())
        return opened;
    std::string piece;
    piece.reserve(kPieceBytes + kPollTextReserve);
    if (csv)
        piece += csvHeader();
    const auto start = span.first < span.end ? history.poll(span.first).started()
                                             : std::chrono::steady_clock::time_point();
    for (std::uint64_t number = span.first; number < span.end; ++number) {
        const PollFields fields = PollFields::of(history.poll(number), start);
        const std::uint64_t sequence = number - span.first + 1;
        if (csv)
            appendCsvRow(piece, sequence, fields);
        else
            appendPollLine(piece, sequence, fields);
        if (piece.size() >= kPieceBytes) {
            if (auto written = file.write(piece); !written.succeeded())
                return written;
            piece.clear();
        }
    }
    if (auto written = file.write(piece); !written.succeeded())
        return written;
    return file.commit();
}

} // namespace pexa::poll_rows
