// SPDX-License-Identifier: MIT
// What a refresh of the history pane costs as the history grows: 1 minute,
// 1 hour and 24 hours of synthetic polls fed to the store, then the pane
// (1200 x 480, offscreen) refreshed and drawn whole, with the last minute in
// view (following, as it starts) and with all the history holds in view,
// and following with one poll newer before each refresh, as the window
// refreshes while it polls: the tracks then draw only the columns come into
// view.
// Each case runs in a process of its own, natively for the wall time and
// under callgrind for the instructions of the refreshes alone (valgrind's
// instrumentation is on only around them).
//
//   pane_refresh [REFRESHES]        the table
//   pane_refresh --case MINUTES VIEW REFRESHES   one case (VIEW: minute, all
//                                                or following)

#include "core/HistoryCursors.h"
#include "core/PollHistory.h"
#include "support/SyntheticPolls.h"
#include "timeline/Timeline.h"
#include "timeline/TimelinePane.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <valgrind/callgrind.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace pexa;

namespace {

constexpr int kDefaultRefreshes = 200;
constexpr QSize kPaneSize{1200, 480};

// The measured work, apart so that callgrind can count it alone.
[[gnu::noinline]] void refreshAndDraw(TimelinePane& pane, QImage& image)
{
    pane.refresh();
    pane.render(&image);
}

int runCase(int minutes, const std::string& view, int refreshes)
{
    const auto polls = static_cast<std::uint64_t>(minutes) * bench::kSyntheticPollsAnHour / 60;
    PollHistory history{std::chrono::minutes(minutes)};
    for (std::uint64_t n = 0; n < polls; ++n)
        history.pollDone(bench::syntheticPoll(n));
    HistoryCursors cursors;
    TimelinePane pane(history, cursors);
    pane.resize(kPaneSize);
    pane.show();
    QApplication::processEvents();
    if (view == "all") {
        // Out until the first poll is in view, the newest still at the end.
        while (pane.timeline().begin() > history.poll(history.firstPoll()).started())
            pane.timeline().zoom(-1.0);
    }
    QImage image(pane.size(), QImage::Format_ARGB32_Premultiplied);
    refreshAndDraw(pane, image); // the caches warm
    CALLGRIND_START_INSTRUMENTATION;
    const auto start = std::chrono::steady_clock::now();
    for (int k = 0; k < refreshes; ++k) {
        if (view == "following")
            history.pollDone(bench::syntheticPoll(polls + static_cast<std::uint64_t>(k)));
        refreshAndDraw(pane, image);
    }
    const auto took = std::chrono::steady_clock::now() - start;
    CALLGRIND_STOP_INSTRUMENTATION;
    std::printf("%.1f\n", std::chrono::duration<double, std::micro>(took).count() / refreshes);
    return 0;
}

struct Case
{
    const char* label;
    int minutes;
};

constexpr auto kCases = std::to_array<Case>({{"1 minute", 1}, {"1 hour", 60}, {"24 hours", 1440}});

// The child's one line: microseconds a refresh.
double wallMicros(const QString& self, const Case& c, const QString& view, int refreshes)
{
    QProcess child;
    child.start(self, {QStringLiteral("--case"), QString::number(c.minutes), view,
                       QString::number(refreshes)});
    child.waitForFinished(-1);
    return QString::fromUtf8(child.readAllStandardOutput()).trimmed().toDouble();
}

// Instructions a refresh, from the totals of a callgrind run that counted
// refreshAndDraw() alone; 0 when valgrind could not run.
double instructions(const QString& self, const Case& c, const QString& view, int refreshes)
{
    const QTemporaryDir folder;
    const QString out = folder.filePath(QStringLiteral("callgrind.out"));
    QProcess child;
    child.start(QStringLiteral("valgrind"),
                {QStringLiteral("--tool=callgrind"), QStringLiteral("--instr-atstart=no"),
                 QStringLiteral("--collect-atstart=no"),
                 QStringLiteral("--toggle-collect=*refreshAndDraw*"),
                 QStringLiteral("--callgrind-out-file=") + out, self, QStringLiteral("--case"),
                 QString::number(c.minutes), view, QString::number(refreshes)});
    child.waitForFinished(-1);
    QFile file(out);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QString text = QString::fromUtf8(file.readAll());
    const auto match = QRegularExpression(QStringLiteral("(?m)^totals: (\\d+)")).match(text);
    return match.hasMatch() ? match.captured(1).toDouble() / refreshes : 0;
}

const char* viewLabel(const QString& view)
{
    if (view == QLatin1String("all"))
        return "all held";
    if (view == QLatin1String("following"))
        return "+1 poll";
    return "last minute";
}

int runTable(const QString& self, int refreshes)
{
    std::printf("history pane refresh (%d x %d), %d refreshes a case\n", kPaneSize.width(),
                kPaneSize.height(), refreshes);
    std::printf("%-9s %-12s %14s %14s %12s\n", "history", "in view", "instructions", "vs 1 minute",
                "wall µs");
    for (const QString& view :
         {QStringLiteral("minute"), QStringLiteral("all"), QStringLiteral("following")}) {
        double first = 0;
        for (const Case& c : kCases) {
            const double ir = instructions(self, c, view, refreshes);
            const double wall = wallMicros(self, c, view, refreshes);
            if (first == 0)
                first = ir;
            std::printf("%-9s %-12s %14.0f %14.3f %12.1f\n", c.label, viewLabel(view), ir,
                        first > 0 ? ir / first : 0.0, wall);
            std::fflush(stdout);
        }
    }
    std::printf("goal: each 24-hour figure within 1.2 x its 1-minute one\n");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() == 5 && args.at(1) == QLatin1String("--case"))
        return runCase(args.at(2).toInt(), args.at(3).toStdString(), args.at(4).toInt());
    const int refreshes = args.size() > 1 ? args.at(1).toInt() : kDefaultRefreshes;
    return runTable(QApplication::applicationFilePath(), refreshes);
}
