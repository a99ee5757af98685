// SPDX-License-Identifier: MIT
#pragma once

#include <filesystem>
#include <optional>

#include <sys/types.h>

struct stat;

namespace pexa::posix {

// Which file a path names, to tell when two paths would reach one file. A
// file that exists is its device and inode, so a symbolic link and its
// target, or two hard links, are one. A file not made yet is its full name:
// absolute, "." and ".." gone, the links of its folders and a link that names
// it followed, so two spellings of it are one too.
class FileIdentity
{
public:
    explicit FileIdentity(const std::filesystem::path& path);
    // What an open descriptor (standard output) reaches; nothing without one.
    static FileIdentity ofDescriptor(int fd);

    bool sameFileAs(const FileIdentity& other) const;
    // A terminal or /dev/null, which many writers may share.
    bool isCharacterDevice() const { return m_characterDevice; }

private:
    struct Node
    {
        dev_t device;
        ino_t inode;
        bool operator==(const Node&) const = default;
    };
    FileIdentity() = default;
    void take(const struct stat& status);

    std::optional<Node> m_node;
    std::filesystem::path m_name; // empty for a descriptor
    bool m_characterDevice = false;
};

} // namespace pexa::posix
