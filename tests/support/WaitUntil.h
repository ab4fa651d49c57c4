#pragma once

#include <chrono>
#include <thread>

// How long a test waits for what should take well under a second: generous,
// so that a loaded machine slows the test down rather than failing it.
inline constexpr std::chrono::milliseconds kGenerousDeadline{20000};

// Polls the condition until it holds or the deadline passes; whether it held.
template <typename Condition>
bool WaitUntil(Condition&& condition, std::chrono::milliseconds deadline = kGenerousDeadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= end) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}
