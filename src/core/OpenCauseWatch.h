// SPDX-License-Identifier: MIT
#pragma once

#include "core/OpenDiagnosis.h"

#include <chrono>
#include <optional>
#include <string>
#include <system_error>

namespace pexa {

class Messages;

// Why the opens of a device fail, as the console says it: a device that
// stays away is tried at every poll, 20 times a second, so its cause is
// said again only once it changes, and a diagnosis (which walks /proc and
// sysfs) is taken afresh only when the failure changes or kKept has gone
// by. Main thread only.
class OpenCauseWatch
{
public:
    // As long as HolderWatch waits between looks: a cause that changes
    // shows this late at most.
    static constexpr std::chrono::seconds kKept{2};

    OpenCauseWatch(Messages& messages, OpenDiagnosis diagnosis);

    // After the open of path failed with error: its cause and remedy, said
    // in the console when they are not what was said last.
    OpenFinding failed(const std::string& path, const std::error_code& error);
    // After an open went well: the next failure is diagnosed and said anew.
    void opened();

private:
    struct Diagnosis
    {
        std::string path;
        std::error_code error;
        std::chrono::steady_clock::time_point at;
        OpenFinding finding;
    };

    Messages& m_messages;
    OpenDiagnosis m_diagnosis;
    std::optional<Diagnosis> m_last;
    std::optional<OpenFinding> m_said;
};

} // namespace pexa
