#pragma once
// Window tests: runs the main loop until something holds or the time is up.
#include <glib.h>

#include <chrono>
#include <functional>
#include <thread>

namespace shell::platform::testing {

inline bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

inline void pump_for(std::chrono::milliseconds time) {
  pump_until([] { return false; }, time);
}

}  // namespace shell::platform::testing
