// SPDX-License-Identifier: MIT
#pragma once

#include "core/sinks/Sinks.h"
#include "platform/Clock.h"

#include <QString>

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

} // namespace pexa::test
