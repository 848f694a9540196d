#include <csignal>

#include "app/CommandLine.h"

int main(int argc, char** argv) {
  // Past a file-size limit a write fails like one to a full disk, and is reported as such,
  // instead of the signal ending the program without a word.
  std::signal(SIGXFSZ, SIG_IGN);
  return ZandrelMain(argc, argv);
}
