// SPDX-License-Identifier: MIT
// Runs a command line (an independent reader such as qpdf, poppler or python, or a system tool)
// and returns what it printed, standard error included.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

inline std::string Shell(const std::string& command, int* status = nullptr) {
  std::string output;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  char buffer[4096];
  size_t n;
  while (pipe && (n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  const int rc = pipe ? pclose(pipe) : -1;
  if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return output;
}
