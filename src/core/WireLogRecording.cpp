// SPDX-License-Identifier: MIT
#include "core/WireLogRecording.h"

#include "core/Messages.h"
#include "core/WireRecorder.h"
#include "platform/Timer.h"
#include "wirelog/WireLogFile.h"

#include <chrono>
#include <system_error>

namespace pexa {

namespace {
// How soon a recording that failed is said and stopped.
constexpr auto kWatchInterval = std::chrono::milliseconds(250);
} // namespace

WireLogRecording::WireLogRecording(Messages& messages, Attach attach)
    : m_messages(messages), m_attach(std::move(attach)), m_recorder(nullptr, End{&messages})
{
}

WireLogRecording::~WireLogRecording()
{
    m_stopped = nullptr;
    if (m_watch)
        m_watch->stop();
}

posix::SystemResult WireLogRecording::start(const std::filesystem::path& file,
                                            std::function<void()> stopped)
{
    stop();
    auto created = wirelog::WireLogFile::create(file, std::chrono::steady_clock::now());
    if (!created.succeeded()) {
        const std::error_code why = created.error().code();
        m_messages.couldNotRecord(file.string(), why.message());
        return posix::SystemResult::failure(why);
    }
    m_recorder.reset(new WireRecorder(std::move(created.value())));
    m_stopped = std::move(stopped);
    m_attach(m_recorder.get());
    m_watch = Timer::repeating(kWatchInterval, [this] { watch(); });
    return posix::SystemResult::success();
}

bool WireLogRecording::stop()
{
    if (!m_recorder)
        return true;
    // Kept until the next start: this may run inside its own tick.
    m_watch->stop();
    m_attach(nullptr);
    const bool whole = m_recorder->finish().succeeded();
    m_recorder.reset();
    m_stopped = nullptr;
    return whole;
}

std::optional<std::uint64_t> WireLogRecording::recordedBytes() const
{
    if (!m_recorder)
        return std::nullopt;
    return m_recorder->log().size();
}

void WireLogRecording::watch()
{
    if (!m_recorder || m_recorder->log().status().succeeded())
        return;
    const auto stopped = std::move(m_stopped);
    stop();
    if (stopped)
        stopped();
}

void WireLogRecording::End::operator()(WireRecorder* recorder) const
{
    const std::unique_ptr<WireRecorder> ended(recorder);
    if (const auto finished = ended->finish(); !finished.succeeded())
        messages->recordingStopped(ended->log().path().string(), finished.error());
}

} // namespace pexa
