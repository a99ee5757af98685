// SPDX-License-Identifier: MIT
#pragma once

#include "core/DeviceSession.h"
#include "core/LinkStatus.h"
#include "core/sinks/Sinks.h"
#include "protocol/PollTable.h"
#include "serial/SerialPortList.h"
#include "support/Bytes.h"
#include "support/QuickReadTimeout.h"
#include "support/SessionDoubles.h"

#include <QCoreApplication>
#include <QString>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace pexa::test {

// The event loop of a front end without a window.
class CoreApplication
{
    int m_argc = 1;
    std::array<char*, 2> m_argv{const_cast<char*>("pexa_core_tests"), nullptr};
    QCoreApplication m_app{m_argc, m_argv.data()};
};

// The console's texts as the core wrote them, every line ended by "\r".
class Console final : public MessageSink
{
public:
    void append(const QString& text) override
    {
        this->text += text;
        if (appended)
            appended();
    }
    void showNow() override {}
    QString text;
    // Runs after each text taken, when set.
    std::function<void()> appended;
};

// The last whole frame shown: empty before the first. Only the last, so
// that a long run's memory stays flat.
class LastFrame final : public FrameSink
{
public:
    void showFrame(std::span<const std::uint8_t> frame) override
    {
        last.assign(frame.begin(), frame.end());
    }
    Bytes last;
};

// The last value shown of each of the poll's values; none before the first.
class LastValues
{
public:
    std::optional<int> of(protocol::DeviceValue value) const
    {
        return m_kept.at(static_cast<std::size_t>(value)).last;
    }
    // One sink a value, as PollOutputs takes them.
    std::array<ValueSink*, protocol::kDeviceValueCount> sinks()
    {
        std::array<ValueSink*, protocol::kDeviceValueCount> sinks{};
        for (std::size_t i = 0; i < m_kept.size(); ++i)
            sinks.at(i) = &m_kept.at(i);
        return sinks;
    }

private:
    class Kept final : public ValueSink
    {
    public:
        void setValue(int value) override { last = value; }
        std::optional<int> last;
    };

    std::array<Kept, protocol::kDeviceValueCount> m_kept;
};

// The last value shown, to one decimal; none before the first.
class LastDecimal final : public DecimalSink
{
public:
    void setOneDecimal(float value) override { last = value; }
    // As the window's field shows it: empty before the first.
    QString shown() const { return last ? QString::number(*last, 'f', 1) : QString(); }
    std::optional<float> last;
};

// The link as the core last showed it.
class LastLinkStatus final : public LinkStatusSink
{
public:
    void show(const LinkStatus& status) override { last = status; }
    LinkStatus last;
};

// Whether the link is in state on path, at the device's speed while held.
inline ::testing::AssertionResult linkIs(const LinkStatus& status, LinkStatus::State state,
                                         const std::string& path)
{
    const unsigned speed = state == LinkStatus::State::Held ? 57600 : status.baudRate();
    if (status.state() == state && status.path() == path && status.baudRate() == speed)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "the link is in state " << static_cast<int>(status.state()) << " on " << status.path()
           << " at " << status.baudRate() << " baud";
}

// A session as a front end without a window builds it: its console's
// texts, its last frame and values, its polls a second, its link's status
// and the count of its polls kept. It needs a QCoreApplication.
struct WindowlessSession
{
    // A test about the time-out itself asks for
    // SerialPort::kStandardReadTimeout, the product's.
    explicit WindowlessSession(std::chrono::duration<double> readTimeout = kQuickReadTimeout)
        : session{AppServices{clock, portList, readTimeout, &polls},
                  FrontEnd{.console = console,
                           .poll = {.frame = frame, .values = values.sinks(), .pollRate = pollRate},
                           .linkStatus = status}}
    {
    }

    FakeClock clock;
    SerialPortList portList; // not started unless the session is: no devices come and go
    Console console;
    LastFrame frame;
    LastValues values;
    LastDecimal pollRate;
    LastLinkStatus status;
    PollCounter polls;
    DeviceSession session;
};

// A windowless session on a QCoreApplication of its own.
struct SessionRig : private CoreApplication, WindowlessSession
{
    using WindowlessSession::WindowlessSession;
};

} // namespace pexa::test
