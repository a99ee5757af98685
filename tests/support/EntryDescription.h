// SPDX-License-Identifier: MIT
#pragma once

#include "serial/SerialPort.h"

#include <QLatin1String>
#include <QString>

#include <array>
#include <cstdio>

namespace pexa::test {

// How the console describes a device-list entry (never opened) in a
// ports-added or ports-removed report, written out by hand.
inline QString expectedEntryDescription(const SerialPort& entry)
{
    std::array<char, 32> address{};
    std::snprintf(address.data(), address.size(), "%p", static_cast<const void*>(&entry));
    return QStringLiteral("<SerialPort: address: %1, name: %2, path: %3, type: %4, "
                          "fileHandle: (null), fileDescriptor: -1>")
        .arg(QLatin1String(address.data()), QString::fromStdString(entry.name()),
             QString::fromStdString(entry.path()), QString::fromStdString(entry.type()));
}

} // namespace pexa::test
