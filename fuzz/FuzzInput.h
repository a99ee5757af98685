// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sanitizer/common_interface_defs.h>
#include <string>
#include <string_view>
#include <vector>

// What the fuzz targets share: the input as text or as a command line, and
// the stop on a broken promise.
namespace pexa::fuzz {

inline std::string_view textOf(const std::uint8_t* data, std::size_t size)
{
    return {reinterpret_cast<const char*>(data), size};
}

// A promise of the code under test did not hold: libFuzzer keeps the input
// as a crash. Said through the sanitizers' report, which reaches the log
// when standard error is closed (-close_fd_mask).
inline void expect(bool held, const char* promise)
{
    if (held)
        return;
    __sanitizer_report_error_summary((std::string("broken promise: ") + promise).c_str());
    std::abort();
}

// The input as a command line: the arguments after the program's name,
// separated by NUL bytes (which no argument can hold).
class CommandLine
{
public:
    CommandLine(const char* program, std::string_view bytes)
    {
        m_arguments.emplace_back(program);
        for (std::size_t start = 0; start <= bytes.size();) {
            const std::size_t end = std::min(bytes.find('\0', start), bytes.size());
            m_arguments.emplace_back(bytes.substr(start, end - start));
            start = end + 1;
        }
        for (std::string& argument : m_arguments)
            m_pointers.push_back(argument.data());
        m_pointers.push_back(nullptr);
    }
    CommandLine(const CommandLine&) = delete;
    CommandLine& operator=(const CommandLine&) = delete;

    int argc() const { return static_cast<int>(m_arguments.size()); }
    char** argv() { return m_pointers.data(); }
    const std::vector<std::string>& arguments() const { return m_arguments; }

private:
    std::vector<std::string> m_arguments;
    std::vector<char*> m_pointers;
};

} // namespace pexa::fuzz
