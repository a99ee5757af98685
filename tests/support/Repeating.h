// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace pexa::test {

// Runs beside the test until it goes: calls step every period.
class Repeating
{
public:
    Repeating(std::chrono::milliseconds period, std::function<void()> step)
        : m_thread([this, period, step = std::move(step)] {
              while (!m_stop.load()) {
                  std::this_thread::sleep_for(period);
                  if (!m_stop.load())
                      step();
              }
          })
    {
    }
    ~Repeating()
    {
        m_stop.store(true);
        m_thread.join();
    }

private:
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace pexa::test
