// SPDX-License-Identifier: MIT
#include "app/HistoryExportAction.h"

#include "core/HistoryCursors.h"
#include "core/HistorySource.h"
#include "pollrows/HistoryExport.h"

#include <QAction>
#include <QCursor>
#include <QGuiApplication>

#include <utility>

namespace pexa {

namespace {
// The wait cursor for as long as it lives.
class WaitCursor
{
public:
    WaitCursor() { QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};
} // namespace

HistoryExportAction::HistoryExportAction(QWidget& window, QAction& action,
                                         const HistorySource& history,
                                         const HistoryCursors& cursors,
                                         ExportActions::FileNameChooser chooseFileName)
    : m_window(window), m_history(history), m_cursors(cursors),
      m_chooseFileName(chooserOrFileDialog(window, std::move(chooseFileName)))
{
    connect(&action, &QAction::triggered, this, &HistoryExportAction::exportSpan);
}

void HistoryExportAction::exportSpan()
{
    const QString title = tr("Export history");
    const QString path = m_chooseFileName(title, QStringLiteral("pexa-history.csv"),
                                          tr("CSV values (*.csv);;JSON Lines (*.jsonl)"));
    if (path.isEmpty())
        return;
    // The span as it stands once the name is chosen: polling went on while
    // the dialog was open, and the oldest polls may have gone meanwhile.
    // While the file is written no poll comes.
    const poll_rows::PollSpan span = poll_rows::exportSpan(m_history, m_cursors.a(), m_cursors.b());
    const auto exported = [&] {
        const WaitCursor waiting;
        return poll_rows::exportHistory(m_history, span, path);
    }();
    if (!exported.succeeded())
        showSaveFailure(m_window, title, path, exported.error());
}

} // namespace pexa
