// SPDX-License-Identifier: MIT
#pragma once

#include "core/HistorySource.h"
#include "protocol/PollTable.h"

#include <QString>

// How the history's charts name and scale each value the poll reads.
namespace pexa::value_scale {

// All a value can be, by how the poll table decodes it: 0..1 for a bit,
// -128..127 signed, 0..255 unsigned, 0..65535 for two bytes.
ValueRange fullRange(protocol::DeviceValue value);

// "Bit 7 (reg 2)", "X (reg 3)", "Z (reg 14, 15)"…
QString nameOf(protocol::DeviceValue value);

// Whether it is an on/off trace.
bool isBit(protocol::DeviceValue value);

} // namespace pexa::value_scale
