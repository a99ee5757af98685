// SPDX-License-Identifier: MIT
#pragma once

#include "app/ExportActions.h"

#include <QObject>

class QAction;
class QWidget;

namespace pexa {

class HistoryCursors;
class HistorySource;

// File ▸ Export history…: asks for a file name and writes the polls from
// cursor A to cursor B, or all the history holds while either is unset, as
// pexa-capture would have written them (pollrows/HistoryExport.h). A day's
// span takes seconds: the window waits, showing the wait cursor, and the
// poll resumes when the file is written. A failure is shown as the other
// saves show theirs. Main thread only.
class HistoryExportAction : public QObject
{
    Q_OBJECT

public:
    // Without a chooser, a file dialog asks.
    HistoryExportAction(QWidget& window, QAction& action, const HistorySource& history,
                        const HistoryCursors& cursors,
                        ExportActions::FileNameChooser chooseFileName = {});

    void exportSpan();

private:
    QWidget& m_window;
    const HistorySource& m_history;
    const HistoryCursors& m_cursors;
    ExportActions::FileNameChooser m_chooseFileName;
};

} // namespace pexa
