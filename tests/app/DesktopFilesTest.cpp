// SPDX-License-Identifier: MIT
// The files an install gives the desktop: the menu entry, the software-centre metainfo and the
// file type of saved reports, checked by the desktop's own tools as a distribution checks them.
#include <gtest/gtest.h>

#include <QPicture>
#include <QTemporaryDir>

#include <filesystem>
#include <string>

#include "reportengine/QRPageSet.h"
#include "support/FileBytes.h"
#include "support/ShellCommand.h"

using namespace zandrel;

namespace {

std::string Source(const std::string& path) { return std::string(ZANDREL_TEST_DATA) + "/../../" + path; }

}  // namespace

TEST(DesktopFiles, TheMenuEntryAndTheMetainfoPassTheirValidators) {
  int status = -1;
  std::string said = Shell("desktop-file-validate " + Source("app/resources/zandrel.desktop"), &status);
  EXPECT_EQ(status, 0) << said;
  EXPECT_EQ(said, "");
  // --strict fails on warnings too; --no-net, since the screenshots' host is not reached here.
  said = Shell(std::string("appstreamcli validate --no-net --strict ") + ZANDREL_METAINFO, &status);
  EXPECT_EQ(status, 0) << said;
}

TEST(DesktopFiles, TheMenuEntryOpensSavedReports) {
  const std::string entry = ReadFile(Source("app/resources/zandrel.desktop"));
  EXPECT_NE(entry.find("\nExec=zandrel %f\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find("\nMimeType=application/x-zandrel-report;\n"), std::string::npos) << entry;
}

TEST(DesktopFiles, SavedReportsAreKnownByTheirNameInAnyCaseAndByTheirFirstBytes) {
  QTemporaryDir dir;
  const std::string mime = dir.filePath("mime").toStdString();
  std::filesystem::create_directories(mime + "/packages");
  std::filesystem::copy_file(Source("app/resources/zandrel.xml"), mime + "/packages/zandrel.xml");
  // The tool the shared-mime-info trigger runs on an install; it refuses a definition it cannot read.
  int status = -1;
  // (Named as a data folder, so that it does not warn that nothing would find the result.)
  const std::string said = Shell("XDG_DATA_HOME=" + dir.path().toStdString() + " update-mime-database " + mime, &status);
  ASSERT_EQ(status, 0) << said;
  EXPECT_EQ(said, "");

  // A glob without case-sensitive="true" matches .QRP as well as .qrp.
  const std::string globs = ReadFile(mime + "/globs2");
  EXPECT_NE(globs.find(":application/x-zandrel-report:*.qrp\n"), std::string::npos) << globs;
  EXPECT_EQ(globs.find("cs"), std::string::npos) << globs;
  const std::string magic = ReadFile(mime + "/magic");
  static constexpr char kMagic[] = "[60:application/x-zandrel-report]\n>0=\0\4ZQRP\n";
  EXPECT_NE(magic.find(std::string(kMagic, sizeof kMagic - 1)), std::string::npos) << Hex(magic);

  // The magic is the one the report files are written with.
  TQRPageSet pages;
  pages.AddPage(QPicture());
  const std::string saved = dir.filePath("report").toStdString();
  pages.SaveToFile(saved);
  EXPECT_EQ(ReadFile(saved).substr(0, 4), "ZQRP");
}
