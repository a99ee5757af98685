// SPDX-License-Identifier: MIT
#pragma once

#include "capture/Verdict.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <span>

namespace pexa::capture {

// The --junit report, for a CI system to show: one test suite named after
// the device (as argumentText() holds it, shown printable), a test case
// "device" (was it held to the end) and one test case per check asked for; a
// check that failed holds a <failure> saying why.
// The failure of "device" carries why its last open failed, when it did, as
// its type: the key of the summary's cause.
QByteArray junitReport(const QString& device, DeviceOutcome outcome,
                       std::span<const CheckResult> checks, double seconds,
                       std::optional<OpenCause> cause = std::nullopt);

} // namespace pexa::capture
