// SPDX-License-Identifier: MIT
#include "core/OpenCauseWatch.h"

#include "core/Messages.h"

#include <utility>

namespace pexa {

OpenCauseWatch::OpenCauseWatch(Messages& messages, OpenDiagnosis diagnosis)
    : m_messages(messages), m_diagnosis(std::move(diagnosis))
{
}

OpenFinding OpenCauseWatch::failed(const std::string& path, const std::error_code& error)
{
    const auto now = std::chrono::steady_clock::now();
    if (!m_last || m_last->path != path || m_last->error != error || now - m_last->at >= kKept)
        m_last = Diagnosis{
            .path = path, .error = error, .at = now, .finding = m_diagnosis.diagnose(path, error)};
    if (m_last->finding != m_said) {
        m_messages.openCause(m_last->finding);
        m_said = m_last->finding;
    }
    return m_last->finding;
}

void OpenCauseWatch::opened()
{
    m_last.reset();
    m_said.reset();
}

} // namespace pexa
