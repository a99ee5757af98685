// SPDX-License-Identifier: MIT
#include "posix/FileIdentity.h"

#include <sys/stat.h>

namespace pexa::posix {

namespace fs = std::filesystem;

namespace {
// As many links in a row as the kernel follows.
constexpr int kMostLinks = 40;

fs::path fullName(const fs::path& path)
{
    std::error_code error;
    fs::path name = fs::absolute(path, error).lexically_normal();
    if (error)
        return path.lexically_normal();
    if (!name.has_filename()) // "dir/"
        name = name.parent_path();
    // A link to a file not made yet names that file: opening the link makes it.
    for (int links = 0; links < kMostLinks && fs::is_symlink(name, error); ++links) {
        const fs::path target = fs::read_symlink(name, error);
        if (error)
            break;
        name = (name.parent_path() / target).lexically_normal();
    }
    const fs::path folder = fs::weakly_canonical(name.parent_path(), error);
    return error ? name : folder / name.filename();
}
} // namespace

FileIdentity::FileIdentity(const fs::path& path) : m_name(fullName(path))
{
    struct stat status
    {
    };
    if (::stat(path.c_str(), &status) == 0)
        take(status);
}

FileIdentity FileIdentity::ofDescriptor(int fd)
{
    FileIdentity identity;
    struct stat status
    {
    };
    if (::fstat(fd, &status) == 0)
        identity.take(status);
    return identity;
}

void FileIdentity::take(const struct stat& status)
{
    m_node = Node{status.st_dev, status.st_ino};
    m_characterDevice = S_ISCHR(status.st_mode);
}

bool FileIdentity::sameFileAs(const FileIdentity& other) const
{
    if (m_node && other.m_node)
        return *m_node == *other.m_node;
    return !m_name.empty() && m_name == other.m_name;
}

} // namespace pexa::posix
