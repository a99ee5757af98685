// SPDX-License-Identifier: MIT
#include "capture/RecordFile.h"

#include "posix/SystemCall.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pexa::capture {

namespace {
constexpr mode_t kNewFileMode = 0666; // as the umask allows

using Written = posix::Result<void, QString>;

Written failedWithLastError()
{
    return Written::failure(QString::fromStdString(posix::lastError().message()));
}
} // namespace

posix::Result<void, QString> RecordFile::open(const QString& path,
                                              const std::function<void()>& waitingForReader)
{
    const QByteArray name = path.toLocal8Bit();
    const auto openWith = [&](int extraFlags) {
        return posix::retryOnInterrupt([&] {
            return ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | extraFlags,
                          kNewFileMode);
        });
    };
    // Without a reader a FIFO's open waits, and the user would see nothing
    // happen. ENXIO from a device node means no device: no wait helps then.
    int fd = openWith(O_NONBLOCK);
    struct stat status
    {
    };
    if (fd < 0 && errno == ENXIO && ::stat(name.constData(), &status) == 0 &&
        S_ISFIFO(status.st_mode)) {
        if (waitingForReader)
            waitingForReader();
        fd = openWith(0);
    }
    if (fd < 0)
        return failedWithLastError();
    m_file.reset(fd);
    // Each record is written whole: a pipe or a terminal that is full waits.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        return failedWithLastError();
    m_name = path;
    m_whole = 0;
    return Written::success();
}

posix::Result<void, QString> RecordFile::append(std::string_view record)
{
    const int fd = m_file ? m_file.get() : STDOUT_FILENO;
    for (std::size_t done = 0; done < record.size();) {
        const ssize_t written = posix::retryOnInterrupt(
            [&] { return ::write(fd, record.data() + done, record.size() - done); });
        if (written < 0) {
            Written failed = failedWithLastError();
            // A short write said nothing; this one failed: cut off what went
            // out of the record. A pipe or a terminal cannot take it back.
            struct stat status
            {
            };
            if (done > 0 && ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode))
                (void)::ftruncate(fd, m_whole);
            return failed;
        }
        done += static_cast<std::size_t>(written);
    }
    m_whole += static_cast<off_t>(record.size());
    return Written::success();
}

} // namespace pexa::capture
