// SPDX-License-Identifier: MIT
// The number of threads the test's process has, for tests that check that a piece of work ends
// the threads it started.
#pragma once

#include <filesystem>
#include <thread>

// The threads of the process. A thread is started and ended first, so that a sanitizer's own
// thread, which comes with the first, is counted before and after alike.
inline int ProcessThreads() {
  static const bool warmed = [] {
    std::thread([] {}).join();
    return true;
  }();
  (void)warmed;
  int count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++count;
  return count;
}
