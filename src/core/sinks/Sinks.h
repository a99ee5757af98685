// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <cstdint>
#include <span>

// What the core shows through a front end: the window implements these
// with its controls, a command-line tool with its writers. The core
// holds no widget, so the same poll, link and texts serve every front end.
// Main thread only; each refers to something its front end owns and that
// outlives the core.
namespace pexa {

class LinkStatus;

// Takes each whole frame (256 bytes) a poll reads.
class FrameSink
{
public:
    virtual ~FrameSink() = default;
    virtual void showFrame(std::span<const std::uint8_t> frame) = 0;

protected:
    FrameSink() = default;
    FrameSink(const FrameSink&) = default;
    FrameSink& operator=(const FrameSink&) = default;
};

// Shows one number: a polled value, an ident register.
class ValueSink
{
public:
    virtual ~ValueSink() = default;
    virtual void setValue(int value) = 0;

protected:
    ValueSink() = default;
    ValueSink(const ValueSink&) = default;
    ValueSink& operator=(const ValueSink&) = default;
};

// Shows a number with one decimal: the polls a second.
class DecimalSink
{
public:
    virtual ~DecimalSink() = default;
    virtual void setOneDecimal(float value) = 0;

protected:
    DecimalSink() = default;
    DecimalSink(const DecimalSink&) = default;
    DecimalSink& operator=(const DecimalSink&) = default;
};

// The console: text goes in at the end, every "\r" ending a line. A text
// is shown with the next pass of the event loop, or at once (showNow) where
// a step that holds the main thread follows, such as an open or a read, and
// would keep it from being seen until that step is over.
class MessageSink
{
public:
    virtual ~MessageSink() = default;
    virtual void append(const QString& text) = 0;
    // Shows what was appended so far before returning.
    virtual void showNow() = 0;

protected:
    MessageSink() = default;
    MessageSink(const MessageSink&) = default;
    MessageSink& operator=(const MessageSink&) = default;
};

// Shows the link's status (core/LinkStatus.h): the window's status bar. Every
// call passes the same status, the session's own, which lasts as long as the
// session: a sink may read it again later, while the session lasts, instead
// of copying it.
class LinkStatusSink
{
public:
    virtual ~LinkStatusSink() = default;
    virtual void show(const LinkStatus& status) = 0;

protected:
    LinkStatusSink() = default;
    LinkStatusSink(const LinkStatusSink&) = default;
    LinkStatusSink& operator=(const LinkStatusSink&) = default;
};

} // namespace pexa
