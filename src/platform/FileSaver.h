// SPDX-License-Identifier: MIT
#pragma once

#include "posix/Result.h"

#include <QByteArray>
#include <QSaveFile>
#include <QString>

#include <string_view>

namespace pexa {

// Writes contents to path whole or not at all, through a temporary file that
// replaces the target only once every byte is on disk: whatever was there
// before stays as it was unless the new file is complete. Fails with the
// system's reason ("No such file or directory", "File too
// large", "Not a regular file", ...). A target that exists and is no regular
// file (a device node, a FIFO) is left alone. Blocks until the data is
// written; main thread only.
posix::Result<void, QString> saveWholeFile(const QString& path, const QByteArray& contents);

// A file written in pieces, whole or not at all, as saveWholeFile() writes
// one: for contents too large to hold in memory at once. The target is
// replaced only by commit(); a writer that goes without it, or whose write
// failed, leaves no file of its own and the target as it was.
class WholeFileWriter
{
public:
    explicit WholeFileWriter(const QString& path);

    // The refusal of refusalToReplace(), or why the file cannot be made.
    posix::Result<void, QString> open();
    posix::Result<void, QString> write(std::string_view bytes);
    posix::Result<void, QString> commit();

private:
    QString m_path;
    QSaveFile m_file;
};

// The reason saveWholeFile() would refuse path for what is there now (a
// device node, a FIFO), before any contents are made, as a failure.
posix::Result<void, QString> refusalToReplace(const QString& path);

} // namespace pexa
