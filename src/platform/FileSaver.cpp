// SPDX-License-Identifier: MIT
#include "platform/FileSaver.h"

#include <QSaveFile>

namespace pexa {

std::optional<QString> saveWholeFile(const QString& path, const QByteArray& contents)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    // A failed write leaves the temporary file behind for commit() to drop.
    if (file.write(contents) != contents.size() || !file.commit())
        return file.errorString();
    return std::nullopt;
}

} // namespace pexa
