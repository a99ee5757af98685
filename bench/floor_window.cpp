// SPDX-License-Identifier: MIT
// The floor under pexa's CPU a poll: what showing a poll's results costs
// alone. A minimal window with no I/O draws what pexa's window draws from
// each poll, with pexa's own view and controls (PexaView: the 16 x 16 image
// scaled, its copy and the profile; three IndicatorLamps, two sliders, three
// levels and one number through the adapters of widgets/Controls), fed on
// pexa's own 50 ms Timer with the replies of pexa-sim's device model, taken
// in-process, decoded by the poll table as a poll decodes them. The number is
// the polls a second, shown once each 10 s as the window's meter is.
//
// Ended by SIGTERM, it writes the time of each tick (the monotonic clock,
// seconds, one a line) to TICK_FILE, so the benchmark can count the ticks of
// the stretch it measured; the file is made empty at the first tick.
//
//   floor_window TICK_FILE

#include "core/PollDecoder.h"
#include "pexa-sim/DeviceModel.h"
#include "platform/Clock.h"
#include "platform/QuitSignals.h"
#include "platform/Timer.h"
#include "protocol/PollTable.h"
#include "view/PexaView.h"
#include "widgets/Controls.h"
#include "widgets/IndicatorLamp.h"

#include <QApplication>
#include <QGridLayout>
#include <QLineEdit>
#include <QProgressBar>
#include <QSlider>
#include <QWidget>

#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <vector>

namespace {

using namespace pexa;

constexpr auto kTick = std::chrono::milliseconds(50);
constexpr int kTicksAMeterWindow = 200;   // 10 s
constexpr std::size_t kTicksKept = 72000; // an hour of ticks, kept without reallocating
constexpr int kSliderTop = 255;

// The window's controls for the polled values, laid out plainly.
class FloorWindow
{
public:
    FloorWindow()
    {
        auto* grid = new QGridLayout(&m_window);
        grid->addWidget(m_view, 0, 0, 1, 3);
        for (int i = 0; i < 3; ++i) {
            auto* lamp = new IndicatorLamp(&m_window);
            grid->addWidget(lamp, 1, i);
            m_lamps.push_back(std::make_unique<Lamp>(*lamp));
        }
        for (int i = 0; i < 2; ++i) {
            auto* slider = new QSlider(Qt::Horizontal, &m_window);
            slider->setRange(0, kSliderTop);
            grid->addWidget(slider, 2, i);
            m_sliders.push_back(std::make_unique<Slider>(*slider));
        }
        constexpr std::array<std::pair<int, int>, 3> kLevelRanges{
            {{0, 255}, {-128, 127}, {0, 65535}}};
        for (std::size_t i = 0; i < kLevelRanges.size(); ++i) {
            auto* bar = new QProgressBar(&m_window);
            bar->setRange(kLevelRanges[i].first, kLevelRanges[i].second);
            grid->addWidget(bar, 3, static_cast<int>(i));
            m_levels.push_back(std::make_unique<LevelIndicator>(*bar));
        }
        auto* number = new QLineEdit(&m_window);
        number->setReadOnly(true);
        number->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(number, 4, 0);
        m_number = std::make_unique<TextField>(*number);
        m_view->start();
        m_window.show();
    }

    // One poll's results, as the poll hands them to the controls.
    void show(sim::DeviceModel& device)
    {
        const std::vector<std::uint8_t> frame = device.answer(protocol::kFrameRequest);
        m_view->showFrame(frame);
        PollDecoder decoder;
        for (const protocol::PollRow& row : protocol::kPollTable) {
            for (const DecodedValue& whole : decoder.take(row, device.answer(row.reg).front()))
                sinkFor(whole.value).setValue(whole.decoded);
        }
    }

    void showRate(float perSecond) { m_number->setOneDecimal(perSecond); }

private:
    ValueSink& sinkFor(protocol::DeviceValue value)
    {
        using enum protocol::DeviceValue;
        switch (value) {
        case Bit7:
        case Bit2:
        case Bit4:
            return *m_lamps[static_cast<std::size_t>(value) - static_cast<std::size_t>(Bit7)];
        case X3:
        case Y4:
            return *m_sliders[static_cast<std::size_t>(value) - static_cast<std::size_t>(X3)];
        case X5:
        case Y6:
        case Z:
            break;
        }
        return *m_levels[static_cast<std::size_t>(value) - static_cast<std::size_t>(X5)];
    }

    QWidget m_window;
    PexaView* m_view = new PexaView(&m_window);
    std::vector<std::unique_ptr<Lamp>> m_lamps;
    std::vector<std::unique_ptr<Slider>> m_sliders;
    std::vector<std::unique_ptr<LevelIndicator>> m_levels;
    std::unique_ptr<TextField> m_number;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: floor_window TICK_FILE\n");
        return 2;
    }
    QApplication app(argc, argv);
    const QuitSignals quitSignals(app);
    FloorWindow window;
    sim::DeviceModel device({});
    std::vector<double> ticks;
    ticks.reserve(kTicksKept);
    double meterWindowStart = Clock::system().now();
    const auto timer = Timer::repeating(kTick, [&] {
        if (ticks.empty())
            std::ofstream(argv[1], std::ios::trunc).flush();
        const double now = Clock::system().now();
        ticks.push_back(now);
        window.show(device);
        if (ticks.size() % kTicksAMeterWindow == 0) {
            window.showRate(static_cast<float>(kTicksAMeterWindow / (now - meterWindowStart)));
            meterWindowStart = now;
        }
    });
    const int status = QApplication::exec();
    std::ofstream out(argv[1], std::ios::trunc);
    for (const double tick : ticks)
        out << std::to_string(tick) << '\n';
    return status;
}
