// SPDX-License-Identifier: MIT
#pragma once

#include "posix/UniqueFd.h"

#include <QString>

#include <functional>
#include <optional>
#include <string_view>

namespace pexa::capture {

// A file of records written as they come, one whole record a write: nothing
// is held back in a buffer, so a run that is killed leaves every record it
// finished. A write that fails (a full disk, a size limit) is taken back to
// the last whole record where the file allows it, so the file never ends in
// half a record. Errors are the system's reason, such as "No space left on
// device".
class RecordFile
{
public:
    // Standard output, until open() names a file.
    RecordFile() = default;

    // Creates path, or empties the file there. A FIFO that nobody reads
    // yet is waited for, as a shell's redirection waits, once waiting has
    // been told so.
    std::optional<QString> open(const QString& path,
                                const std::function<void()>& waitingForReader = {});
    std::optional<QString> append(std::string_view record);

    // The path given, or "standard output".
    const QString& name() const { return m_name; }

private:
    posix::UniqueFd m_file;
    QString m_name = QStringLiteral("standard output");
    off_t m_whole = 0; // bytes of whole records so far
};

} // namespace pexa::capture
