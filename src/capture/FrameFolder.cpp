// SPDX-License-Identifier: MIT
#include "capture/FrameFolder.h"

#include "platform/FileSaver.h"
#include "posix/SystemCall.h"
#include "view/FrameImage.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <sys/stat.h>

namespace pexa::capture {

namespace {
constexpr mode_t kFolderMode = 0777; // as the umask allows
constexpr int kSequenceDigits = 6;

using Written = posix::Result<void, QString>;
} // namespace

posix::Result<void, QString> folderTakesNewFile(const QString& folder)
{
    QTemporaryFile probe(folder + QStringLiteral("/.pexa-capture-XXXXXX"));
    if (!probe.open())
        return Written::failure(probe.errorString());
    return Written::success();
}

posix::Result<void, QString> FrameFolder::open(const QString& path)
{
    if (::mkdir(path.toLocal8Bit().constData(), kFolderMode) != 0 && errno != EEXIST)
        return Written::failure(QString::fromStdString(posix::lastError().message()));
    if (!QFileInfo(path).isDir())
        return Written::failure(QStringLiteral("Not a directory"));
    if (auto taken = folderTakesNewFile(path); !taken.succeeded())
        return taken;
    m_path = path;
    return Written::success();
}

QString FrameFolder::fileFor(std::uint64_t sequence) const
{
    // Padding only widens: 42 gives 000042, while 1234567 keeps its seven digits.
    return QStringLiteral("%1/frame-%2.png")
        .arg(m_path, QString::number(sequence).rightJustified(kSequenceDigits, QLatin1Char('0')));
}

bool FrameFolder::isFrameName(const QString& fileName)
{
    // Past the padding, a sequence takes as many digits as it needs.
    static const QRegularExpression name(
        QStringLiteral("^frame-([0-9]{%1}|[1-9][0-9]{%1,})\\.png$").arg(kSequenceDigits));
    return name.match(fileName).hasMatch();
}

std::optional<QString> FrameFolder::frameIn(const QString& folder)
{
    const QStringList names =
        QDir(folder).entryList({QStringLiteral("frame-*.png")},
                               QDir::AllEntries | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString& name : names) {
        if (isFrameName(name))
            return name;
    }
    return std::nullopt;
}

posix::Result<void, QString> FrameFolder::save(std::uint64_t sequence,
                                               std::span<const std::uint8_t> frame) const
{
    return saveWholeFile(fileFor(sequence),
                         frame_image::png(frame_image::picture(frame, frame_layout::Flips{})));
}

} // namespace pexa::capture
