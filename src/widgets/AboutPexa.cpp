// SPDX-License-Identifier: MIT
#include "widgets/AboutPexa.h"

#include "platform/AppInfo.h"

#include <QMessageBox>

namespace pexa {

namespace {
constexpr int kAboutIconSize = 64; // pixels a side
} // namespace

QIcon applicationIcon()
{
    // The desktop theme's icon wins; the one built into the resources is the fallback.
    return QIcon::fromTheme(QStringLiteral("pexa"), QIcon(QStringLiteral(":/pexa/pexa.svg")));
}

void showAbout(QWidget& parent)
{
    // On the heap because open() returns at once and the box outlives this call. Both texts go in
    // through one arg() call, so a "%2" inside the version would not be replaced.
    auto* box = new QMessageBox(QMessageBox::NoIcon, QObject::tr("About pexa"),
                                QObject::tr("<h3>pexa %1</h3><p>%2</p><p>Released under the MIT "
                                            "licence.</p>")
                                    .arg(applicationVersion(), applicationDescription()),
                                QMessageBox::Close, &parent);
    box->setObjectName(QStringLiteral("aboutBox"));
    box->setIconPixmap(applicationIcon().pixmap(kAboutIconSize));
    // Closing frees the box; otherwise each showing would leave one more under parent.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

} // namespace pexa
