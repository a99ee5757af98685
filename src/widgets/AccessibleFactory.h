// SPDX-License-Identifier: MIT
#pragma once

#include <QAccessible>
#include <QObject>
#include <QString>

namespace pexa {

// Has assistive technology meet every Widget through Accessible, made from
// the Widget*. Call it from Widget's constructor: the factory goes in once.
template <typename Widget, typename Accessible> void useAccessible()
{
    static const bool installed = [] {
        QAccessible::installFactory(
            [](const QString& className, QObject* object) -> QAccessibleInterface* {
                if (object == nullptr || !object->isWidgetType() ||
                    className != QLatin1String(Widget::staticMetaObject.className()))
                    return nullptr;
                return new Accessible(static_cast<Widget*>(object));
            });
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace pexa
