// SPDX-License-Identifier: MIT
#include "support/Redirect.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace pexa::bench {

RedirectedStderr::RedirectedStderr(const std::string& path)
{
    const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (file < 0)
        throw std::system_error(errno, std::system_category(), "cannot open " + path);
    // Text buffered so far belongs to the old destination, so it is flushed before the descriptor
    // changes.
    std::fflush(stderr);
    // The saved copy is numbered 3 or above, clear of the standard streams, and is not inherited
    // by programs started meanwhile.
    m_saved = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    ::dup2(file, STDERR_FILENO);
    ::close(file);
}

RedirectedStderr::~RedirectedStderr()
{
    std::fflush(stderr);
    ::dup2(m_saved, STDERR_FILENO);
    ::close(m_saved);
}

} // namespace pexa::bench
