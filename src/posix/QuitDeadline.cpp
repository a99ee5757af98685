// SPDX-License-Identifier: MIT
#include "posix/QuitDeadline.h"

#include "posix/QuitRequest.h"

namespace pexa::posix {

QuitDeadline::QuitDeadline(std::chrono::steady_clock::time_point at)
    : m_thread([this, at](const std::stop_token& stop) {
          std::unique_lock lock(m_mutex);
          // Nothing but the stop ends the wait early; a spurious wake-up
          // waits on to the same moment.
          m_wake.wait_until(lock, stop, at, [] { return false; });
          if (!stop.stop_requested())
              requestQuit();
      })
{
}

QuitDeadline::~QuitDeadline() = default;

} // namespace pexa::posix
