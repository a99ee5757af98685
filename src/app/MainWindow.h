// SPDX-License-Identifier: MIT
#pragma once

#include "app/ExportActions.h"
#include "core/DeviceSession.h"

#include <QMainWindow>

#include <memory>

namespace Ui {
class MainWindow;
}

namespace pexa {

class Button;
class PaneRefresh;
class TimelinePane;
namespace timeline {
class MarkListDialog;
}
class DeviceCompletion;
class DevicePathField;
class HistoryCursors;
class HistoryExportAction;
class LinkStatusBar;
class PastView;
class SpanReadout;
class TextField;
class TextView;
class WireLogAction;

// The window, built from MainWindow.ui: creates the control adapters, binds
// them to the session's sinks, connects every action, then wakes the view
// and the session. The only place that knows the window comes from a .ui
// file.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    // Without a file-name chooser, Save frame, Save console, Record wire log
    // and Export history ask in a file dialog.
    explicit MainWindow(AppServices services, ExportActions::FileNameChooser chooseFileName = {},
                        QWidget* parent = nullptr);
    ~MainWindow() override;

    // The device the next open step opens: the bytes of its path, shown in
    // the Device field.
    void setDevicePath(const std::string& path);

protected:
    void showEvent(QShowEvent* event) override;

private:
    FrontEnd bindControls();
    FrontEnd showingHistory(AppServices services, const FrontEnd& live);
    void connectActions();
    void openDevice();
    void showIdents();
    void addAroundTheControls(AppServices services);
    void addHistoryPane(PollHistory* history);
    void showMarks();

    std::unique_ptr<Ui::MainWindow> m_ui;
    std::vector<std::unique_ptr<ValueSink>> m_valueSinks;
    std::unique_ptr<DevicePathField> m_devicePath;
    std::unique_ptr<TextField> m_command;
    std::unique_ptr<TextField> m_ident0;
    std::unique_ptr<TextField> m_ident1;
    std::unique_ptr<TextField> m_pollRate;
    std::unique_ptr<TextView> m_console;
    std::vector<std::unique_ptr<Button>> m_flipButtons;
    std::unique_ptr<LinkStatusBar> m_linkStatusBar;
    std::unique_ptr<DeviceCompletion> m_deviceCompletion;
    // Where the window looks in the history; a child of the window, so that
    // its views find it.
    HistoryCursors* m_cursors = nullptr;
    std::unique_ptr<PastView> m_pastView;
    // The readout of cursors A and B, in the history pane once there is one.
    SpanReadout* m_spanReadout = nullptr;
    // In the splitter, which owns it; none without a history.
    TimelinePane* m_historyPane = nullptr;
    // The window's child, once View > Marks... has asked for it.
    timeline::MarkListDialog* m_markList = nullptr;
    // Before the session, which tells it of every poll.
    std::unique_ptr<PaneRefresh> m_paneRefresh;
    std::unique_ptr<DeviceSession> m_session;
    std::unique_ptr<ExportActions> m_exports;
    std::unique_ptr<WireLogAction> m_wireLog;
    std::unique_ptr<HistoryExportAction> m_historyExport;
    bool m_sizedOnScreen = false;
};

} // namespace pexa
