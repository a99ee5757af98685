// SPDX-License-Identifier: MIT
#pragma once

#include "posix/Result.h"

#include <QByteArray>
#include <QString>

namespace pexa {

// Writes contents to path whole or not at all, through a temporary file that
// replaces the target only once every byte is on disk: whatever was there
// before stays as it was unless the new file is complete. Fails with the
// system's reason ("No such file or directory", "File too
// large", "Not a regular file", ...). A target that exists and is no regular
// file (a device node, a FIFO) is left alone. Blocks until the data is
// written; main thread only.
posix::Result<void, QString> saveWholeFile(const QString& path, const QByteArray& contents);

// The reason saveWholeFile() would refuse path for what is there now (a
// device node, a FIFO), before any contents are made, as a failure.
posix::Result<void, QString> refusalToReplace(const QString& path);

} // namespace pexa
