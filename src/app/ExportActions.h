// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QAction;
class QByteArray;
class QPlainTextEdit;
class QWidget;

namespace pexa {

class PexaView;

// The window's actions that keep what the operator saw: Save frame (the last
// whole frame, as shown, as a PNG or, for a name ending in ".csv", as CSV),
// Copy frame (the same picture enlarged to the large image's size, on the
// clipboard), Save console (its text as UTF-8) and Save history image (the
// history pane as shown, as a PNG). Each takes what it keeps
// when it is triggered, then asks for a file name. They run from the event
// loop, so a poll's exchanges never wait on a dialog or a file. Main thread
// only.
class ExportActions : public QObject
{
    Q_OBJECT

public:
    struct Actions
    {
        QAction& saveFrame;
        QAction& copyFrame;
        QAction& saveConsole;
    };

    // Asks where to save; an empty name means the operator cancelled.
    using FileNameChooser = std::function<QString(
        const QString& title, const QString& suggestedName, const QString& filter)>;

    // The frame actions stay disabled until the view has taken a frame.
    // Without a chooser, a file dialog asks.
    ExportActions(QWidget& window, PexaView& view, QPlainTextEdit& console, Actions actions,
                  FileNameChooser chooseFileName = {});

    void saveFrame();
    void copyFrame();
    void saveConsole();
    // Save history image: the widget as it looks now, as a PNG.
    void saveImageOf(QWidget& widget);

private:
    // Asks for a name and writes contentsFor(name) there; a failure is shown
    // in a message box.
    void save(const QString& title, const QString& suggestedName, const QString& filter,
              const std::function<QByteArray(const QString& path)>& contentsFor);

    QWidget& m_window;
    PexaView& m_view;
    QPlainTextEdit& m_console;
    FileNameChooser m_chooseFileName;
};

// chooser, or a file dialog over window when none is given.
ExportActions::FileNameChooser chooserOrFileDialog(QWidget& window,
                                                   ExportActions::FileNameChooser chooser);

// What a save that failed says: the file and the system's reason, and that
// nothing was written.
void showSaveFailure(QWidget& window, const QString& title, const QString& path,
                     const QString& reason);

} // namespace pexa
