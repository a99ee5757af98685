// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace pexa::posix {

// Makes the process's quit request (QuitRequest.h) at a moment of the steady
// clock, from a thread of its own: a wait in progress on any other thread (a
// serial read of a silent device) ends then, as it ends on a quit signal.
// Destroyed before that moment, it makes none. Owned by one thread.
class QuitDeadline
{
public:
    explicit QuitDeadline(std::chrono::steady_clock::time_point at);
    ~QuitDeadline();
    QuitDeadline(const QuitDeadline&) = delete;
    QuitDeadline& operator=(const QuitDeadline&) = delete;

private:
    std::mutex m_mutex;
    std::condition_variable_any m_wake;
    std::jthread m_thread; // last: it starts once the members it waits on exist
};

} // namespace pexa::posix
