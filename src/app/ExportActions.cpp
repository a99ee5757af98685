// SPDX-License-Identifier: MIT
#include "app/ExportActions.h"

#include "platform/FileSaver.h"
#include "view/FrameImage.h"
#include "view/PexaView.h"

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPlainTextEdit>

#include <vector>

namespace pexa {

ExportActions::ExportActions(QWidget& window, PexaView& view, QPlainTextEdit& console,
                             Actions actions, FileNameChooser chooseFileName)
    : m_window(window), m_view(view), m_console(console),
      m_chooseFileName(chooserOrFileDialog(window, std::move(chooseFileName)))
{
    for (QAction* frameAction : {&actions.saveFrame, &actions.copyFrame}) {
        frameAction->setEnabled(!m_view.lastFrame().empty());
        connect(
            &m_view, &PexaView::frameShown, frameAction,
            [frameAction] { frameAction->setEnabled(true); }, Qt::SingleShotConnection);
    }
    // Its shortcut (Ctrl+C) counts only while the view has focus: elsewhere,
    // in the console say, Ctrl+C copies text as usual.
    m_view.addAction(&actions.copyFrame);

    connect(&actions.saveFrame, &QAction::triggered, this, &ExportActions::saveFrame);
    connect(&actions.copyFrame, &QAction::triggered, this, &ExportActions::copyFrame);
    connect(&actions.saveConsole, &QAction::triggered, this, &ExportActions::saveConsole);
}

void ExportActions::saveFrame()
{
    const auto shown = m_view.lastFrame();
    if (shown.empty())
        return;
    // Bytes and flips are taken before save() asks for a name: the dialog runs an event loop, in
    // which polls can give the view a new frame.
    const std::vector<std::uint8_t> frame(shown.begin(), shown.end());
    const frame_layout::Flips flips = m_view.flips();
    // The name's ending decides the format, not the filter picked in the dialog: "a.CSV" gives
    // CSV, and "a" or "a.txt" gives a PNG. The captures by reference hold because save() calls the
    // function before it returns.
    save(tr("Save frame"), QStringLiteral("frame.png"), tr("PNG image (*.png);;CSV values (*.csv)"),
         [&](const QString& path) {
             if (path.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive))
                 return frame_image::csv(frame, flips);
             return frame_image::png(frame_image::picture(frame, flips));
         });
}

void ExportActions::copyFrame()
{
    const auto frame = m_view.lastFrame();
    if (frame.empty())
        return;
    // No dialog comes between reading the frame and using it, so no copy is needed here. The flips
    // are applied to the picture before it is enlarged.
    QGuiApplication::clipboard()->setImage(frame_image::enlarged(
        frame_image::picture(frame, m_view.flips()), PexaView::kLargeTileSize));
}

void ExportActions::saveConsole()
{
    // The console as it stands now, not as it is once a file has been chosen.
    save(tr("Save console"), QStringLiteral("console.txt"), tr("Text files (*.txt);;All files (*)"),
         [text = m_console.toPlainText().toUtf8()](const QString&) { return text; });
}

void ExportActions::saveImageOf(QWidget& widget)
{
    // Grabbed before the dialog covers it or a poll moves it on.
    const QImage image = widget.grab().toImage();
    save(tr("Save history image"), QStringLiteral("history.png"), tr("PNG image (*.png)"),
         [png = frame_image::png(image)](const QString&) { return png; });
}

void ExportActions::save(const QString& title, const QString& suggestedName, const QString& filter,
                         const std::function<QByteArray(const QString& path)>& contentsFor)
{
    const QString path = m_chooseFileName(title, suggestedName, filter);
    if (path.isEmpty())
        return;
    const auto saved = saveWholeFile(path, contentsFor(path));
    if (!saved.succeeded())
        showSaveFailure(m_window, title, path, saved.error());
}

ExportActions::FileNameChooser chooserOrFileDialog(QWidget& window,
                                                   ExportActions::FileNameChooser chooser)
{
    if (chooser)
        return chooser;
    return [&window](const QString& title, const QString& suggestedName, const QString& filter) {
        return QFileDialog::getSaveFileName(&window, title, suggestedName, filter);
    };
}

void showSaveFailure(QWidget& window, const QString& title, const QString& path,
                     const QString& reason)
{
    QMessageBox box(
        QMessageBox::Warning, title,
        ExportActions::tr("Couldn't write %1: %2.").arg(QDir::toNativeSeparators(path), reason),
        QMessageBox::Ok, &window);
    box.setInformativeText(
        ExportActions::tr("Nothing was written; a file already there is unchanged."));
    box.exec();
}

} // namespace pexa
