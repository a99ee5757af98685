// SPDX-License-Identifier: MIT
#include "platform/AppInfo.h"

#include <QObject>

namespace pexa {

// Supplies the version, fixed at build time by PEXA_VERSION, and the description, translated at
// each call.
QString applicationVersion()
{
    return QStringLiteral(PEXA_VERSION);
}

QString applicationDescription()
{
    return QObject::tr("A desktop tool for exercising a frame-and-register device on a USB "
                       "serial line.");
}

} // namespace pexa
