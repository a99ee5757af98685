// SPDX-License-Identifier: MIT
#pragma once

#include "core/DeviceSession.h"
#include "core/LinkStatus.h"
#include "core/NullSinks.h"
#include "core/sinks/Sinks.h"

#include <QString>

#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <set>
#include <string>

namespace pexa::capture {

// The console's texts, word for word, one a line on standard error. Each
// distinct line is said once: a device that stays away would otherwise
// repeat its failed open twenty times a second.
class StandardErrorConsole : public MessageSink
{
public:
    // beforeEachLine, when given, runs before each line is written: the
    // progress line makes way for it.
    explicit StandardErrorConsole(std::FILE* stream, std::function<void()> beforeEachLine = {})
        : m_stream(stream), m_beforeEachLine(std::move(beforeEachLine))
    {
    }
    void append(const QString& text) override;
    // Each line is written as it ends.
    void showNow() override {}

private:
    std::FILE* m_stream;
    std::function<void()> m_beforeEachLine;
    QString m_partLine;
    std::set<QString> m_said;
};

// Whether the device is held, since when it has been away, and why its last
// open failed.
class LinkWatch : public LinkStatusSink
{
public:
    using Clock = std::chrono::steady_clock;

    void show(const LinkStatus& status) override;
    bool held() const { return m_held; }
    // Since the device was last held: the cause of the last failed open.
    std::optional<OpenCause> openCause() const { return m_openCause; }
    // How long the device has been away at now; zero while it is held.
    Clock::duration awayFor(Clock::time_point now) const;

private:
    bool m_held = false;
    std::optional<Clock::time_point> m_awaySince;
    std::optional<OpenCause> m_openCause;
};

// The core's front end for a run without a window.
class CaptureFrontEnd
{
public:
    // diagnostics: where the console's texts go (standard error), each line
    // after beforeEachLine has run.
    explicit CaptureFrontEnd(std::FILE* diagnostics, std::function<void()> beforeEachLine = {});
    const FrontEnd& sinks() const { return m_sinks; }
    const LinkWatch& link() const { return m_link; }

private:
    StandardErrorConsole m_console;
    NoFrame m_frame;
    NoDecimal m_pollRate;
    LinkWatch m_link;
    FrontEnd m_sinks;
};

} // namespace pexa::capture
