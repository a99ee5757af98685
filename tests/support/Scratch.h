// SPDX-License-Identifier: MIT
#pragma once

#include <filesystem>
#include <string>

namespace pexa::test {

// A fresh folder under the temporary directory, removed with all it holds.
class ScratchFolder
{
public:
    // Throws std::system_error when the folder cannot be made.
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::string operator/(const std::string& name) const { return (m_path / name).string(); }

private:
    std::filesystem::path m_path;
};

// A file name in a scratch folder of its own.
class ScratchFile
{
public:
    explicit ScratchFile(const std::string& name) : m_path(m_folder.path() / name) {}

    const std::filesystem::path& path() const { return m_path; }

private:
    ScratchFolder m_folder;
    std::filesystem::path m_path;
};

} // namespace pexa::test
