// SPDX-License-Identifier: MIT
// A day's export: 24 hours of synthetic polls at 20 a second (1.728 million,
// whole frames, every register) held by a store sized for a day, then all
// of them written as CSV and as JSON Lines, as File > Export history...
// writes them while the window waits. Prints each file's size, how long it
// took and the rate; the files go to a scratch folder (or the one given)
// and are removed.
//
//   history_export [FOLDER]

#include "core/PollHistory.h"
#include "pollrows/HistoryExport.h"
#include "support/SyntheticPolls.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

using namespace pexa;

namespace {

constexpr std::uint64_t kPollsADay = 24 * 72'000;

int exportAs(const PollHistory& history, const std::filesystem::path& path)
{
    const auto started = std::chrono::steady_clock::now();
    const auto written = poll_rows::exportHistory(
        history, poll_rows::exportSpan(history, std::nullopt, std::nullopt),
        QString::fromStdString(path.string()));
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    if (!written.succeeded()) {
        std::fprintf(stderr, "history_export: %s: %s\n", path.c_str(),
                     written.error().toLocal8Bit().constData());
        return 1;
    }
    const double bytes = static_cast<double>(std::filesystem::file_size(path));
    std::printf("%-6s %.0f polls, %.2f GB in %.1f s: %.0f polls/s, %.0f MB/s\n",
                path.extension().c_str() + 1, static_cast<double>(kPollsADay), bytes / 1e9,
                took.count(), static_cast<double>(kPollsADay) / took.count(),
                bytes / 1e6 / took.count());
    std::filesystem::remove(path);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::filesystem::path folder =
        argc > 1 ? std::filesystem::path(argv[1]) : std::filesystem::temp_directory_path();
    PollHistory history(std::chrono::hours(24));
    for (std::uint64_t n = 0; n < kPollsADay; ++n)
        history.pollDone(bench::syntheticPoll(n));
    std::printf("history_export: a day of polls held, %.0f MB\n",
                static_cast<double>(history.bytes()) / 1e6);
    const std::string name = "pexa-history-export-" + std::to_string(::getpid());
    if (exportAs(history, folder / (name + ".csv")) != 0 ||
        exportAs(history, folder / (name + ".jsonl")) != 0)
        return 1;
    return 0;
}
