// SPDX-License-Identifier: MIT
// What the benchmark programs share: their command line, read by the program's own option
// tables (so each takes --help and refuses what it does not know), and the best of several
// timed runs (other work on the machine only ever adds time).
#pragma once

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <string>

#include "app/CommandOptions.h"
#include "platform/RuntimeFolder.h"

using namespace zandrel;

// Reads the arguments by the benchmark's syntax: --help (and --version) print and end the
// program, a bad argument is reported and ends it with exit code 2.
inline void ReadBenchArguments(const TCommandSyntax& syntax, int argc, char** argv) {
  // Qt warns on every start in a session without a runtime folder.
  UsePrivateRuntimeFolder();
  try {
    if (AnswerHelpOrVersion(syntax, ParseArguments(syntax, TArguments(argv + 1, argv + argc)))) std::exit(kExitOk);
  } catch (const EUsage& error) {
    std::exit(ReportUsageError(syntax, error, std::cerr));
  }
}

// Takes a whole number of at least `minimum` into `into`, or refuses the word.
inline std::function<void(const std::string&)> TakeCount(const std::string& what, int& into, int minimum = 1) {
  return [what, &into, minimum](const std::string& text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < minimum)
      throw EUsage(what + " takes a whole number of at least " + std::to_string(minimum) + ", not '" + text + "'");
    into = value;
  };
}

// The shortest of `runs` timings of job, in seconds.
template <class Job>
double BestSeconds(int runs, Job&& job) {
  double best = 1e300;
  for (int run = 0; run < std::max(1, runs); ++run) {
    const auto start = std::chrono::steady_clock::now();
    job();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}
