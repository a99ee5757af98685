// SPDX-License-Identifier: MIT
#include "app/WireLogAction.h"

#include "app/LinkStatusBar.h"
#include "core/DeviceSession.h"

#include <QAction>
#include <QSignalBlocker>

#include <chrono>
#include <utility>

namespace pexa {

namespace {
// The size grows with every poll; twice a second is enough to see it grow.
constexpr std::chrono::milliseconds kSizeTick{500};
} // namespace

WireLogAction::WireLogAction(QWidget& window, QAction& action, DeviceSession& session,
                             LinkStatusBar& statusBar,
                             ExportActions::FileNameChooser chooseFileName)
    : m_action(action), m_session(session), m_statusBar(statusBar),
      m_chooseFileName(chooserOrFileDialog(window, std::move(chooseFileName)))
{
    m_sizeTick.setInterval(kSizeTick);
    connect(&m_sizeTick, &QTimer::timeout, this, &WireLogAction::showSize);
    connect(&m_action, &QAction::toggled, this, &WireLogAction::toggled);
}

void WireLogAction::toggled(bool on)
{
    if (!on) {
        m_session.stopRecording();
        showStopped();
        return;
    }
    const QString path = m_chooseFileName(tr("Record wire log"), QStringLiteral("pexa-wire.log"),
                                          tr("Wire logs (*.log);;All files (*)"));
    // An empty path short-circuits the test, so a cancelled choice never reaches the session.
    if (path.isEmpty() ||
        !m_session.startRecording(path.toStdString(), [this] { showStopped(); }).succeeded()) {
        showStopped();
        return;
    }
    // Shows the size at once, since the first tick comes 500 ms later.
    showSize();
    m_sizeTick.start();
}

void WireLogAction::showStopped()
{
    m_sizeTick.stop();
    // Unblocked, setChecked(false) would emit toggled and run toggled(false), calling
    // stopRecording and coming back here.
    const QSignalBlocker quiet(m_action);
    m_action.setChecked(false);
    m_statusBar.showRecording(std::nullopt);
}

void WireLogAction::showSize()
{
    m_statusBar.showRecording(m_session.recordedBytes());
}

} // namespace pexa
