// SPDX-License-Identifier: MIT
#pragma once

#include "posix/Result.h"
#include "posix/UniqueFd.h"

#include <QString>

#include <functional>
#include <string_view>

namespace pexa::capture {

// A file of records written as they come, one whole record a write: nothing
// is held back in a buffer, so a run that is killed leaves every record it
// finished. A write that fails (a full disk, a size limit) is taken back to
// the last whole record where the file allows it, so the file never ends in
// half a record. A failure's reason is the system's, such as "No space left on
// device".
class RecordFile
{
public:
    // Standard output, until open() names a file.
    RecordFile() = default;

    // Creates path, or empties the file there. A FIFO that nobody reads
    // yet is waited for, as a shell's redirection waits, once waiting has
    // been told so.
    posix::Result<void, QString> open(const QString& path,
                                      const std::function<void()>& waitingForReader = {});
    posix::Result<void, QString> append(std::string_view record);

    // The path given, or "standard output".
    const QString& name() const { return m_name; }

private:
    posix::UniqueFd m_file;
    QString m_name = QStringLiteral("standard output");
    off_t m_whole = 0; // bytes of whole records so far
};

} // namespace pexa::capture
