// SPDX-License-Identifier: MIT
#pragma once

#include "log/Log.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace pexa::test {

// The diagnostic lines logged while it lives.
struct LogLines
{
    LogLines()
    {
        setLogObserver([this](const std::string& text) { lines.push_back(text); });
    }
    ~LogLines() { setLogObserver({}); }
    LogLines(const LogLines&) = delete;
    LogLines& operator=(const LogLines&) = delete;

    // The lines that begin with start.
    std::vector<std::string> startingWith(std::string_view start) const
    {
        std::vector<std::string> found;
        std::copy_if(lines.begin(), lines.end(), std::back_inserter(found),
                     [&](const std::string& line) { return line.starts_with(start); });
        return found;
    }

    std::vector<std::string> lines;
};

} // namespace pexa::test
