// SPDX-License-Identifier: MIT
#include <csignal>

#include "app/CommandLine.h"
#include "platform/SystemInfo.h"

int main(int argc, char** argv) {
  // Past a file-size limit a write fails like one to a full disk, and is reported as such,
  // instead of the signal ending the program without a word.
  std::signal(SIGXFSZ, SIG_IGN);
  // Every command but --help reads the settings file, which holds the table password, or takes
  // passwords from the environment, which the process holds from its first instruction.
  zandrel::KeepSecretsOutOfCoreFiles();
  return zandrel::ZandrelMain(argc, argv);
}
