// SPDX-License-Identifier: MIT
// One full redraw of the frame view into an offscreen image of the view's
// size, the copy of a frame into it, and one console line added. draw() logs a diagnostic line
// on every call, so each runs with standard error sent to /dev/null and to a file
// (/tmp/pexa-bench/draw.stderr), and LogLine gives the line alone.

#include "log/Log.h"
#include "protocol/DeviceProtocol.h"
#include "support/RealWindow.h"
#include "support/Redirect.h"
#include "view/PexaView.h"
#include "widgets/Controls.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <vector>

namespace {

using pexa::PexaView;

// Samples 0 to 63, as the device sends them, varied so that no two
// neighbouring tiles share a colour.
std::vector<std::uint8_t> sampleFrame()
{
    std::vector<std::uint8_t> frame(pexa::protocol::kFrameSize);
    for (std::size_t n = 0; n < frame.size(); ++n)
        frame[n] = static_cast<std::uint8_t>((n * 7 + n / 16) % 64);
    return frame;
}

// Where standard error goes: nowhere, or a file as a desktop session keeps it.
enum class Diagnostics
{
    Dropped,
    ToFile
};

std::string stderrTarget(Diagnostics diagnostics)
{
    if (diagnostics == Diagnostics::Dropped)
        return "/dev/null";
    const auto directory = std::filesystem::temp_directory_path() / "pexa-bench";
    std::filesystem::create_directories(directory);
    return (directory / "draw.stderr").string();
}

void DrawRect(benchmark::State& state, Diagnostics diagnostics)
{
    const pexa::bench::RedirectedStderr redirected(stderrTarget(diagnostics));
    PexaView view;
    view.resize(PexaView::kDrawingSize);
    view.start();
    view.showFrame(sampleFrame());
    QImage image(PexaView::kDrawingSize, QImage::Format_RGB32);
    for (auto _ : state) {
        QPainter painter(&image);
        view.draw(painter);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
        benchmark::ClobberMemory();
    }
}
BENCHMARK_CAPTURE(DrawRect, stderr_null, Diagnostics::Dropped)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(DrawRect, stderr_file, Diagnostics::ToFile)->Unit(benchmark::kMicrosecond);

void LogLine(benchmark::State& state, Diagnostics diagnostics)
{
    const pexa::bench::RedirectedStderr redirected(stderrTarget(diagnostics));
    for (auto _ : state)
        pexa::logLine("CHAR->>> %d", 256);
}
BENCHMARK_CAPTURE(LogLine, stderr_null, Diagnostics::Dropped)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(LogLine, stderr_file, Diagnostics::ToFile)->Unit(benchmark::kMicrosecond);

void AddValue(benchmark::State& state)
{
    const pexa::bench::RedirectedStderr redirected(stderrTarget(Diagnostics::Dropped));
    PexaView view;
    view.resize(PexaView::kDrawingSize);
    view.start();
    view.show();
    const auto frame = sampleFrame();
    for (auto _ : state) {
        view.showFrame(frame);
        benchmark::DoNotOptimize(view.samples().data());
    }
}
BENCHMARK(AddValue)->Unit(benchmark::kMicrosecond);

// One console line added, the console holding range(0) lines at the start:
// none (it grows over the run) or as many as it keeps (every line added drops
// the oldest), with its view at the end (following) or scrolled up to the
// middle (kept on the text shown).
void ConsoleLine(benchmark::State& state, bool scrolledUp)
{
    QPlainTextEdit edit;
    edit.resize(600, 300);
    edit.show();
    pexa::TextView console(edit);
    const auto held = static_cast<int>(state.range(0));
    for (int i = 0; i < held; ++i)
        console.append(QStringLiteral("reason: No such file or directory %1\r").arg(i));
    QApplication::processEvents();
    if (scrolledUp)
        edit.verticalScrollBar()->setValue(edit.verticalScrollBar()->maximum() / 2);
    const QString line = QStringLiteral("couldn't open port for device /dev/ttyUSB0\r");
    for (auto _ : state)
        console.append(line);
}
BENCHMARK_CAPTURE(ConsoleLine, following, false)
    ->Arg(0)
    ->Arg(pexa::TextView::kMaxLines)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ConsoleLine, scrolled_up, true)
    ->Arg(pexa::TextView::kMaxLines)
    ->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    QApplication app(pexa::bench::offscreenByDefault(argc), argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
