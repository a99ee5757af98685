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

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace {

using namespace pexa;

constexpr auto kTick = std::chrono::milliseconds(50);
constexpr int kTicksAMeterWindow = 200;   // 10 s
constexpr std::size_t kTicksKept = 72000; // an hour of ticks, kept without reallocating
constexpr int kSliderTop = 255;

// The values the window shows on its sliders; every other is a lamp (a
// bit) or a level.
constexpr std::array kSliderValues{protocol::DeviceValue::X3, protocol::DeviceValue::Y4};

// The range of a level showing a value of this decoding.
std::pair<int, int> levelRange(protocol::Decoding decoding)
{
    using protocol::Decoding;
    switch (decoding) {
    case Decoding::Unsigned:
        return {0, std::numeric_limits<std::uint8_t>::max()};
    case Decoding::Bit:
        return {0, 1};
    case Decoding::Signed:
        return {std::numeric_limits<std::int8_t>::min(), std::numeric_limits<std::int8_t>::max()};
    case Decoding::LowByte:
    case Decoding::HighByte:
        return {0, std::numeric_limits<std::uint16_t>::max()};
    }
    return {0, 0}; // never: every decoding has its case above
}

// The window's controls for the values of the poll table, laid out plainly:
// the lamps in a row, then the sliders, then the levels.
class FloorWindow
{
public:
    FloorWindow()
    {
        auto* grid = new QGridLayout(&m_window);
        grid->addWidget(m_view, 0, 0, 1, 3);
        std::array<int, 3> columns{};
        const auto place = [&](QWidget* control, int row) {
            grid->addWidget(control, row + 1, columns.at(row)++);
        };
        for (const protocol::PollRow& row : protocol::kPollTable) {
            for (const protocol::ValueRule& rule : row.values()) {
                std::unique_ptr<ValueSink>& sink = m_sinks.at(static_cast<std::size_t>(rule.value));
                if (sink)
                    continue;
                if (rule.decoding == protocol::Decoding::Bit) {
                    auto* lamp = new IndicatorLamp(&m_window);
                    place(lamp, 0);
                    sink = std::make_unique<Lamp>(*lamp);
                } else if (std::ranges::find(kSliderValues, rule.value) != kSliderValues.end()) {
                    auto* slider = new QSlider(Qt::Horizontal, &m_window);
                    slider->setRange(0, kSliderTop);
                    place(slider, 1);
                    sink = std::make_unique<Slider>(*slider);
                } else {
                    auto* bar = new QProgressBar(&m_window);
                    const auto [lowest, highest] = levelRange(rule.decoding);
                    bar->setRange(lowest, highest);
                    place(bar, 2);
                    sink = std::make_unique<LevelIndicator>(*bar);
                }
            }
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
                m_sinks.at(static_cast<std::size_t>(whole.value))->setValue(whole.decoded);
        }
    }

    void showRate(float perSecond) { m_number->setOneDecimal(perSecond); }

private:
    QWidget m_window;
    PexaView* m_view = new PexaView(&m_window);
    std::array<std::unique_ptr<ValueSink>, protocol::kDeviceValueCount> m_sinks;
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
