// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <QImage>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/Dib.h"
#include "platform/Graphics.h"
#include "support/FileBytes.h"
#include "support/TempFolder.h"

using namespace zandrel;

namespace {

}  // namespace

// The Windows metafile that carries a bitmap, placed in an RTF picture, shows that bitmap in
// the word processor: its 40 x 20 pixels come back out of the PDF the word processor makes.
TEST(GraphicsInterop, WordProcessorShowsTheBitmapInsideTheWindowsMetafile) {
  namespace fs = std::filesystem;
  const TTempFolder folder("zandrel-graphics-interop");
  const fs::path dir = folder.Path();
  TBitmap bitmap(40, 20, pf24bit);
  bitmap.Canvas().Brush = TBrush{clRed, bsSolid};
  bitmap.Canvas().FillRect(TRect{0, 0, 20, 20});
  std::ofstream(dir / "picture.rtf", std::ios::binary)
      << "{\\rtf1\\ansi {\\pict\\wmetafile8\\picw1058\\pich529\\picwgoal600\\pichgoal300 "
      << Hex(BitmapToWindowsMetafile(bitmap)) << "}\\par}";

  const std::string command = "cd " + dir.string() + " && libreoffice -env:UserInstallation=file://" +
                              dir.string() + "/profile --headless --convert-to pdf picture.rtf >/dev/null 2>&1" +
                              " && pdfimages -png picture.pdf image >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  QImage image(QString::fromStdString((dir / "image-000.png").string()));
  ASSERT_EQ(image.size(), QSize(40, 20));
  EXPECT_EQ(image.pixel(5, 10) | 0xFF000000u, qRgb(255, 0, 0));
  EXPECT_EQ(image.pixel(35, 10) | 0xFF000000u, qRgb(255, 255, 255));
}
