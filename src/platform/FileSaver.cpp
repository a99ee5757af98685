// SPDX-License-Identifier: MIT
#include "platform/FileSaver.h"

#include <QSaveFile>

namespace pexa {

std::optional<QString> saveWholeFile(const QString& path, const QByteArray& contents)
{
    // Unbuffered, so every write reaches the system here and its result is
    // seen: through Qt's buffer a short write (a full disk, a size limit) is
    // taken for success and a truncated file replaces the old one.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return file.errorString();
    // A short write tells nothing; the next one fails with the reason.
    for (qsizetype done = 0; done < contents.size();) {
        const qint64 written = file.write(contents.constData() + done, contents.size() - done);
        if (written <= 0)
            return file.errorString(); // the temporary file goes with file
        done += written;
    }
    if (!file.commit())
        return file.errorString();
    return std::nullopt;
}

} // namespace pexa
