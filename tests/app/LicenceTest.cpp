// SPDX-License-Identifier: MIT
// Every source file says under which licence it is, so that a file copied out of the project
// keeps it; scripts/spdx adds the line to a new one.
#include <gtest/gtest.h>

#include <string>

#include "support/FileBytes.h"
#include "support/ShellCommand.h"

TEST(Licence, EverySourceFileNamesItsLicence) {
  const std::string root = std::string(ZANDREL_TEST_DATA) + "/../..";
  EXPECT_EQ(ReadFile(root + "/LICENSE").rfind("MIT License\n", 0), 0u);
  int status = -1;
  const std::string said = Shell("python3 '" + root + "/scripts/spdx' --check", &status);
  EXPECT_EQ(status, 0) << said;
  EXPECT_EQ(said, "");
}
