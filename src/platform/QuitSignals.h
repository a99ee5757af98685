// SPDX-License-Identifier: MIT
#pragma once

#include <memory>

class QCoreApplication;
class QSocketNotifier;

namespace pexa {

// SIGINT, SIGTERM and SIGHUP end the event loop as closing the window does,
// so the held device is closed and its line settings restored. The handler
// only makes the process's quit request (posix/QuitRequest.h): a serial read
// or write in progress sees it and returns at once, and the event loop,
// once back, quits. Lives as long as the event loop runs.
class QuitSignals
{
public:
    explicit QuitSignals(QCoreApplication& app);
    ~QuitSignals();
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

private:
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace pexa
