// SPDX-License-Identifier: MIT
#pragma once

#include "app/ExportActions.h"

#include <QObject>
#include <QTimer>

class QAction;
class QWidget;

namespace pexa {

class DeviceSession;
class LinkStatusBar;

// File ▸ Record wire log…: checking it asks for a file and records the line
// there from then on; a cancelled dialog or a file that cannot be created
// leaves it unchecked, and unchecking stops. A recording that the disk ends
// unchecks it too. While one runs, the status bar shows its size.
class WireLogAction : public QObject
{
    Q_OBJECT

public:
    // Without a file-name chooser, the file is asked for in a file dialog.
    WireLogAction(QWidget& window, QAction& action, DeviceSession& session,
                  LinkStatusBar& statusBar, ExportActions::FileNameChooser chooseFileName = {});

private:
    void toggled(bool on);
    void showStopped();
    void showSize();

    QAction& m_action;
    DeviceSession& m_session;
    LinkStatusBar& m_statusBar;
    ExportActions::FileNameChooser m_chooseFileName;
    QTimer m_sizeTick;
};

} // namespace pexa
