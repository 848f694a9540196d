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
#include <optional>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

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

// The one operand a benchmark takes, a whole number of at least `minimum` (see TakeCount); a
// second operand is refused.
inline std::function<void(const std::string&)> TakeCountOperand(const std::string& what, int& into, int minimum = 1) {
  return [take = TakeCount(what, into, minimum), given = false](const std::string& word) mutable {
    if (given) throw EUsage("unexpected argument '" + word + "'");
    take(word);
    given = true;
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

extern char** environ;

// Runs this program again with the arguments (its peak memory is then its own) and returns what
// it printed; nothing when it could not start or did not end well.
inline std::optional<std::string> ChildOutput(const std::vector<std::string>& arguments) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  std::vector<char*> args;
  for (const std::string& argument : arguments) args.push_back(const_cast<char*>(argument.c_str()));
  args.push_back(nullptr);
  pid_t child = 0;
  const int spawned = posix_spawn(&child, "/proc/self/exe", &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[1]);
  if (spawned != 0) {
    close(pipeFds[0]);
    return std::nullopt;
  }
  std::string output;
  char buffer[256];
  for (ssize_t got; (got = read(pipeFds[0], buffer, sizeof buffer)) > 0;) output.append(buffer, size_t(got));
  close(pipeFds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return output;
}
