// SPDX-License-Identifier: MIT
#include "support/Scratch.h"

#include <cerrno>
#include <cstdlib>
#include <system_error>

namespace pexa::test {

// Makes a uniquely named folder for the object's lifetime: mkdtemp fills in the pattern's X's in
// place, and the destructor deletes the tree, ignoring file-system errors.
ScratchFolder::ScratchFolder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "pexa-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::system_error(errno, std::system_category(), "mkdtemp");
    m_path = pattern;
}

ScratchFolder::~ScratchFolder()
{
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

} // namespace pexa::test
