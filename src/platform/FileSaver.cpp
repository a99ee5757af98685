// SPDX-License-Identifier: MIT
#include "platform/FileSaver.h"

#include <QSaveFile>

#include <filesystem>

namespace pexa {

namespace {
using Saved = posix::Result<void, QString>;
} // namespace

posix::Result<void, QString> refusalToReplace(const QString& path)
{
    // The new file would be renamed over the target: a device node or a FIFO
    // chosen by mistake (as root, /dev/ttyUSB0) would be replaced by a plain
    // file. Only a regular file, or nothing, is replaced.
    std::error_code error;
    const auto type = std::filesystem::status(path.toStdString(), error).type();
    if (type != std::filesystem::file_type::not_found &&
        type != std::filesystem::file_type::regular &&
        type != std::filesystem::file_type::directory && !error)
        return Saved::failure(QStringLiteral("Not a regular file"));
    return Saved::success();
}

posix::Result<void, QString> saveWholeFile(const QString& path, const QByteArray& contents)
{
    if (auto refusal = refusalToReplace(path); !refusal.succeeded())
        return refusal;
    // Unbuffered, so every write reaches the system here and its result is
    // seen: through Qt's buffer a short write (a full disk, a size limit) is
    // taken for success and a truncated file replaces the old one.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return Saved::failure(file.errorString());
    // A short write tells nothing; the next one fails with the reason.
    for (qsizetype done = 0; done < contents.size();) {
        const qint64 written = file.write(contents.constData() + done, contents.size() - done);
        if (written <= 0)
            return Saved::failure(file.errorString()); // the temporary file goes with file
        done += written;
    }
    if (!file.commit())
        return Saved::failure(file.errorString());
    return Saved::success();
}

} // namespace pexa
