// SPDX-License-Identifier: MIT
#pragma once

#include "posix/Result.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <span>

namespace pexa::capture {

// The --frames folder: each whole frame of the run as a 16 x 16 PNG, the
// picture Save frame writes (no flips), named after its poll:
// frame-000001.png. Each file is written whole or not at all.
class FrameFolder
{
public:
    // Makes the folder when it is missing (not its parents) and proves that
    // it takes a new file; fails with the system's reason when not.
    posix::Result<void, QString> open(const QString& path);

    QString fileFor(std::uint64_t sequence) const;
    // Whether fileName (no folder) is one fileFor() gives.
    static bool isFrameName(const QString& fileName);
    // A file of folder named as a frame, the first by name; none when there
    // is none or no such folder.
    static std::optional<QString> frameIn(const QString& folder);
    // Fails with the system's reason when the file could not be written.
    posix::Result<void, QString> save(std::uint64_t sequence,
                                      std::span<const std::uint8_t> frame) const;

private:
    QString m_path;
};

// Whether a new file can be made in folder: fails with the system's reason
// when not. A real attempt, not permission bits, which neither root nor a read-only
// file system would show as they are.
posix::Result<void, QString> folderTakesNewFile(const QString& folder);

} // namespace pexa::capture
