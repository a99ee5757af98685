// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace pexa::bench {

// Sends this process's standard error to a file (truncated first) for as
// long as the object lives, so that pexa's diagnostic line per redraw lands
// where a desktop session would keep it instead of among the figures.
class RedirectedStderr
{
public:
    explicit RedirectedStderr(const std::string& path);
    ~RedirectedStderr();
    RedirectedStderr(const RedirectedStderr&) = delete;
    RedirectedStderr& operator=(const RedirectedStderr&) = delete;

private:
    int m_saved = -1;
};

} // namespace pexa::bench
