// SPDX-License-Identifier: MIT
#pragma once

#include <filesystem>
#include <optional>

#include <sys/types.h>

namespace pexa::posix {

// Which file a path names, to tell when two paths would reach one file. A
// file that exists is its device and inode, so a symbolic link and its
// target, or two hard links, are one; a name is also known by its full
// spelling (absolute, "." and ".." gone, its folders' links followed, its
// last part as written), so two spellings of a file not made yet are one too.
class FileIdentity
{
public:
    explicit FileIdentity(const std::filesystem::path& path);
    // What an open descriptor (standard output) reaches; nothing without one.
    static FileIdentity ofDescriptor(int fd);

    bool sameFileAs(const FileIdentity& other) const;
    // A terminal or /dev/null, which many writers may share.
    bool isCharacterDevice() const { return m_characterDevice; }
    bool exists() const { return m_node.has_value(); }

private:
    struct Node
    {
        dev_t device;
        ino_t inode;
        bool operator==(const Node&) const = default;
    };
    FileIdentity() = default;

    std::optional<Node> m_node;
    std::filesystem::path m_name; // empty for a descriptor
    bool m_characterDevice = false;
};

} // namespace pexa::posix
