// SPDX-License-Identifier: MIT
#include "wirelog/WireLogWriter.h"

#include "wirelog/WireLogFile.h"
#include "wirelog/WireLogFormat.h"

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <thread>
#include <vector>

#include <pthread.h>

namespace pexa::wirelog {

namespace {
constexpr auto kLongestStop = std::chrono::seconds(1);
constexpr std::size_t kKibibyte = 1024;

using Status = posix::Result<void, std::string>;

std::size_t queuedSize(const WireLogEvent& event)
{
    return sizeof(event) + event.bytes.size() + event.path.size();
}
} // namespace

// Owned by the thread as much as by the writer, so that a thread stuck in a
// write can outlive it.
struct WireLogWriter::Shared
{
    Shared(WireLogFile file, Limits limits)
        : limits(limits), file(std::move(file)), size(this->file.size())
    {
    }

    void run();

    const Limits limits;
    WireLogFile file; // the thread's alone once it runs
    std::atomic<std::uint64_t> size;

    mutable std::mutex mutex;
    std::condition_variable changed;
    std::vector<WireLogEvent> queue;
    std::size_t queued = 0;
    Status status = Status::success();
    bool stopping = false;
    bool finished = false;
};

void WireLogWriter::Shared::run()
{
    // A FIFO whose reader went away (EPIPE) or a file at the size limit
    // (EFBIG, ulimit -f) fails the write and stops the log, rather than
    // ending the process with the line left as the run set it. Both signals
    // go to the thread that wrote, so blocking them here is enough.
    sigset_t fatalToAWrite{};
    sigemptyset(&fatalToAWrite);
    sigaddset(&fatalToAWrite, SIGPIPE);
    sigaddset(&fatalToAWrite, SIGXFSZ);
    pthread_sigmask(SIG_BLOCK, &fatalToAWrite, nullptr);
    std::vector<WireLogEvent> batch;
    std::string lines;
    for (;;) {
        {
            std::unique_lock lock(mutex);
            changed.wait_for(lock, limits.flushInterval, [&] { return stopping; });
            batch.swap(queue);
            queued = 0;
            if (batch.empty() && (stopping || !status.succeeded()))
                break;
        }
        lines.clear();
        for (const WireLogEvent& event : batch)
            appendLine(lines, event);
        batch.clear();
        const posix::SystemResult written = file.append(lines);
        size.store(file.size());
        if (!written.succeeded()) {
            const std::scoped_lock lock(mutex);
            if (status.succeeded())
                status = Status::failure(written.error().message());
            queue.clear();
            break;
        }
    }
    const std::scoped_lock lock(mutex);
    finished = true;
    changed.notify_all();
}

WireLogWriter::WireLogWriter(WireLogFile file, Limits limits)
    : m_path(file.path()), m_shared(std::make_shared<Shared>(std::move(file), limits))
{
    std::thread([shared = m_shared] { shared->run(); }).detach();
}

WireLogWriter::~WireLogWriter()
{
    (void)finish();
}

posix::Result<void, std::string> WireLogWriter::finish()
{
    std::unique_lock lock(m_shared->mutex);
    m_shared->stopping = true;
    m_shared->changed.notify_all();
    // A log that failed has nothing left to write: its thread, perhaps
    // still stuck in the write that fell behind, ends on its own. A write
    // that outlasts the wait leaves the log as short, and every later stop
    // returns at once.
    if (m_shared->status.succeeded() &&
        !m_shared->changed.wait_for(lock, kLongestStop, [&] { return m_shared->finished; })) {
        m_shared->status = Status::failure("the file took no more of the log within " +
                                           std::to_string(kLongestStop.count()) + " s");
        m_shared->queue.clear();
    }
    return m_shared->status;
}

void WireLogWriter::add(WireLogEvent event)
{
    const std::scoped_lock lock(m_shared->mutex);
    if (!m_shared->status.succeeded())
        return;
    const std::size_t size = queuedSize(event);
    if (m_shared->queued + size > m_shared->limits.queuedBytes) {
        m_shared->status = Status::failure("the file fell behind with " +
                                           std::to_string(m_shared->queued / kKibibyte) +
                                           " KiB of the log waiting");
        m_shared->queue.clear();
        return;
    }
    m_shared->queued += size;
    m_shared->queue.push_back(std::move(event));
}

posix::Result<void, std::string> WireLogWriter::status() const
{
    const std::scoped_lock lock(m_shared->mutex);
    return m_shared->status;
}

std::uint64_t WireLogWriter::size() const
{
    return m_shared->size.load();
}

} // namespace pexa::wirelog
