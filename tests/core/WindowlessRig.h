// SPDX-License-Identifier: MIT
#pragma once

#include "core/DeviceSession.h"
#include "core/LinkStatus.h"
#include "core/NullSinks.h"
#include "core/sinks/Sinks.h"
#include "platform/Clock.h"
#include "serial/SerialPortList.h"

#include <QCoreApplication>
#include <QString>

#include <array>
#include <chrono>

namespace pexa::test {

// A clock that stands still: nothing here is about the meter's time.
class StillClock final : public Clock
{
public:
    double now() const override { return 5000.25; }
};

// The console's texts as the core wrote them, every line ended by "\r".
class Console final : public MessageSink
{
public:
    void append(const QString& text) override { this->text += text; }
    void showNow() override {}
    QString text;
};

// The link as the core last showed it.
class LastLinkStatus final : public LinkStatusSink
{
public:
    void show(const LinkStatus& status) override { last = status; }
    LinkStatus last;
};

// A session as a front end without a window builds it, on a
// QCoreApplication of its own: its console's texts and its link's status
// kept, nothing else shown.
class SessionRig
{
protected:
    int argc = 1;
    std::array<char*, 2> argv{const_cast<char*>("pexa_core_tests"), nullptr};
    const QCoreApplication app{argc, argv.data()};
    StillClock clock;
    SerialPortList portList; // not started: no devices come and go
    Console console;
    NoFrame frame;
    NoDecimal pollRate;
    LastLinkStatus status;
    DeviceSession session{AppServices{clock, portList, std::chrono::milliseconds(200)},
                          FrontEnd{.console = console,
                                   .poll = {.frame = frame, .values = {}, .pollRate = pollRate},
                                   .linkStatus = status}};
};

} // namespace pexa::test
