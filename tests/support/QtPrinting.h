// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <ostream>

// Console text in a failure message, one line, with each "\r" shown as such.
inline void PrintTo(const QString& text, std::ostream* out)
{
    QString shown = text;
    shown.replace(QLatin1Char('\r'), QStringLiteral("\\r"));
    *out << '"' << shown.toStdString() << '"';
}
