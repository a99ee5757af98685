// SPDX-License-Identifier: MIT
#pragma once

#include "capture/CaptureOptions.h"
#include "core/DeviceSession.h"
#include "core/LinkStatus.h"
#include "core/sinks/Sinks.h"

#include <QString>

#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <set>
#include <string>

namespace pexa::capture {

// A text the command line fixed: the --send line.
class FixedText : public TextSource
{
public:
    explicit FixedText(QString text) : m_text(std::move(text)) {}
    QString text() const override { return m_text; }

private:
    QString m_text;
};

// The device path the command line fixed, as the bytes given.
class FixedPath : public PathSource
{
public:
    explicit FixedPath(std::string path) : m_path(std::move(path)) {}
    std::string path() const override { return m_path; }

private:
    std::string m_path;
};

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
    void markForRedraw() override {}
    void redrawIfMarked() override {}

private:
    std::FILE* m_stream;
    std::function<void()> m_beforeEachLine;
    QString m_partLine;
    std::set<QString> m_said;
};

// What the run has no use for: the frame and values go to the writers
// through the poll's record instead.
class NoFrame : public FrameSink
{
public:
    void showFrame(std::span<const std::uint8_t> /*frame*/) override {}
};
class NoDecimal : public DecimalSink
{
public:
    void setOneDecimal(float /*value*/) override {}
};

// Get's values come back in its record (DeviceSession::get).
class NoValue : public ValueSink
{
public:
    void setValue(int /*value*/) override {}
};

// Whether the device is held, and since when it has been away.
class LinkWatch : public LinkStatusSink
{
public:
    using Clock = std::chrono::steady_clock;

    void show(const LinkStatus& status) override;
    bool held() const { return m_held; }
    // How long the device has been away at now; zero while it is held.
    Clock::duration awayFor(Clock::time_point now) const;

private:
    bool m_held = false;
    std::optional<Clock::time_point> m_awaySince;
};

// The core's front end for a run without a window.
class CaptureFrontEnd
{
public:
    // diagnostics: where the console's texts go (standard error), each line
    // after beforeEachLine has run.
    CaptureFrontEnd(const CaptureOptions& options, std::FILE* diagnostics,
                    std::function<void()> beforeEachLine = {});
    const FrontEnd& sinks() const { return m_sinks; }
    const LinkWatch& link() const { return m_link; }

private:
    FixedPath m_device;
    FixedText m_sendLine;
    StandardErrorConsole m_console;
    NoFrame m_frame;
    NoDecimal m_pollRate;
    NoValue m_ident0;
    NoValue m_ident1;
    LinkWatch m_link;
    FrontEnd m_sinks;
};

} // namespace pexa::capture
