// SPDX-License-Identifier: MIT
#include "platform/FileSaver.h"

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

WholeFileWriter::WholeFileWriter(const QString& path) : m_path(path), m_file(path) {}

Saved WholeFileWriter::open()
{
    if (auto refusal = refusalToReplace(m_path); !refusal.succeeded())
        return refusal;
    // Unbuffered, so every write reaches the system here and its result is
    // seen: through Qt's buffer a short write (a full disk, a size limit) is
    // taken for success and a truncated file replaces the old one.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return Saved::failure(m_file.errorString());
    return Saved::success();
}

Saved WholeFileWriter::write(std::string_view bytes)
{
    // A short write tells nothing; the next one fails with the reason.
    for (std::size_t done = 0; done < bytes.size();) {
        const qint64 written =
            m_file.write(bytes.data() + done, static_cast<qint64>(bytes.size() - done));
        if (written <= 0)
            return Saved::failure(m_file.errorString()); // the temporary file goes with m_file
        done += static_cast<std::size_t>(written);
    }
    return Saved::success();
}

Saved WholeFileWriter::commit()
{
    if (!m_file.commit())
        return Saved::failure(m_file.errorString());
    return Saved::success();
}

posix::Result<void, QString> saveWholeFile(const QString& path, const QByteArray& contents)
{
    WholeFileWriter file(path);
    if (auto opened = file.open(); !opened.succeeded())
        return opened;
    if (auto written =
            file.write({contents.constData(), static_cast<std::size_t>(contents.size())});
        !written.succeeded())
        return written;
    return file.commit();
}

} // namespace pexa
