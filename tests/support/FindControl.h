// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>

#include <cstdio>
#include <cstdlib>

namespace pexa {

// The control of window called objectName (an object name of MainWindow.ui),
// which must be a Widget: tests, benchmarks and outside tools find the
// controls by these names, so a name or type the window lacks is a mistake
// in the caller: abort, in every build, naming both, rather than hand back
// nothing.
template <typename Widget> Widget& findControl(const QObject& window, const char* objectName)
{
    auto* found = window.findChild<Widget*>(QString::fromLatin1(objectName));
    if (!found) {
        std::fprintf(stderr, "pexa: the window has no %s named \"%s\"\n",
                     Widget::staticMetaObject.className(), objectName);
        std::abort();
    }
    return *found;
}

} // namespace pexa
