// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QScrollArea>
#include <QTemporaryDir>

#include "support/CraftedReport.h"
#include "support/FileBytes.h"
#include "reportengine/QRControls.h"
#include "reportengine/QRPageSet.h"
#include "reportengine/QRPageSource.h"
#include "reportengine/QRPreview.h"
#include "reportengine/QRReportFile.h"

using namespace zandrel;

namespace {

using namespace crafted;

// A page that uses every kind of record a report page holds, made by Qt's recorder.
QPicture EveryKindOfRecord() {
  QPicture picture;
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(Qt::darkBlue, 2, Qt::DashLine));
  painter.setBrush(QBrush(Qt::yellow, Qt::DiagCrossPattern));
  painter.drawRect(QRectF(20, 20, 200, 100));
  painter.drawEllipse(QRectF(240, 20, 200, 100));
  painter.drawLine(QPointF(20, 140), QPointF(440, 140));
  const QPointF triangle[3] = {{20, 160}, {120, 260}, {20, 260}};
  painter.drawPolygon(triangle, 3);
  painter.setClipRect(QRectF(0, 0, 600, 400));
  QFont font("Liberation Sans");
  font.setPixelSize(18);
  font.setBold(true);
  font.setUnderline(true);
  painter.setFont(font);
  painter.setPen(Qt::red);
  painter.drawText(QPointF(140, 200), "Příliš žluťoučký kůň");
  QImage image(8, 6, QImage::Format_RGB32);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) image.setPixel(x, y, qRgb(x * 30, y * 40, 128));
  painter.drawImage(QRectF(460, 160, 80, 60), image);
  painter.drawPixmap(QRectF(460, 240, 80, 60), QPixmap::fromImage(image), QRectF(0, 0, 4, 3));
  painter.translate(300, 300);
  painter.rotate(30);
  painter.setOpacity(0.5);
  painter.fillRect(QRectF(0, 0, 100, 20), Qt::green);
  painter.end();
  return picture;
}

std::string Recording(const QPicture& picture) { return std::string(picture.data(), picture.size()); }

QImage Drawn(const QPicture& picture) {
  QImage image(600, 400, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  QPicture copy = picture;
  copy.play(&painter);
  return image;
}

}  // namespace

TEST(ReportFile, EveryKindOfRecordTheProgramWritesDrawsAsQtDrawsIt) {
  const QPicture original = EveryKindOfRecord();
  const std::unique_ptr<TQRReportFile> file = TQRReportFile::FromBytes(SavedReport({Recording(original)}));
  EXPECT_EQ(file->PageCount(), 1);
  EXPECT_EQ(file->Title(), "Crafted");
  EXPECT_EQ(file->PixelWidth(), 1123);
  EXPECT_EQ(Drawn(file->Page(0)), Drawn(original));
}

// Each hostile page is refused with words naming the file, the page and the fault, and nothing
// is drawn from it; the reasons a user reads are checked as they are.
TEST(ReportFile, CraftedPagesAreRefusedWithTheFileThePageAndTheFault) {
  for (const TCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    const std::string bytes = c.whole ? c.page : SavedReport({TPage().Bytes(), c.page});
    try {
      const std::unique_ptr<TQRReportFile> file = TQRReportFile::FromBytes(bytes, "crafted.QRP");
      ASSERT_EQ(file->PageCount(), 2);
      file->Page(0);  // the good page before it reads
      file->Page(1);
      ADD_FAILURE() << "accepted";
    } catch (const EQRReportError& error) {
      const std::string message = error.what();
      EXPECT_EQ(message.rfind("Cannot read the report 'crafted.QRP': ", 0), 0u) << message;
      if (!c.whole) {
        EXPECT_NE(message.find(": page 2"), std::string::npos) << message;
      }
      EXPECT_NE(message.find(c.reason), std::string::npos) << message;
    }
  }
}

TEST(ReportFile, PagesAreReadFromTheFileWhenAskedFor) {
  QTemporaryDir dir;
  const std::string path = dir.filePath("two.QRP").toStdString();
  const std::string second = Recording(EveryKindOfRecord());
  WriteFile(path, SavedReport({TPage().Add(25, RectPath(1, 1, 5, 5)).Bytes(), second}));
  const std::unique_ptr<TQRReportFile> file = TQRReportFile::Open(path);
  ASSERT_EQ(file->PageCount(), 2);
  // The file changes under the reader: the page is read now, so the damage is seen now.
  std::string bytes = ReadFile(path);
  bytes[bytes.size() - 20] ^= 0x01;
  WriteFile(path, bytes);
  EXPECT_NO_THROW(file->Page(0));
  try {
    file->Page(1);
    ADD_FAILURE() << "a changed page was read";
  } catch (const EQRReportError& error) {
    EXPECT_NE(std::string(error.what()).find("page 2 is damaged"), std::string::npos) << error.what();
  }
  std::vector<int> checked;
  EXPECT_THROW(file->CheckPages([&](int n) { checked.push_back(n); }), EQRReportError);
  EXPECT_EQ(checked, std::vector<int>{1});
}

// A report with one bad page is refused whole when loaded into memory, and the page set keeps
// what it held.
TEST(ReportFile, APageSetLoadsNoPartOfAReportWithABadPage) {
  TQRPageSet pages;
  pages.Title = "kept";
  const std::string bytes = SavedReport({TPage().Bytes(), Cases().front().page});
  EXPECT_THROW(pages.LoadFromBytes(bytes), EQRReportError);
  EXPECT_EQ(pages.Title, "kept");
  EXPECT_EQ(pages.PageCount(), 0);
}

// The largest image a page may hold, 48 MiB decoded, is drawn; one row more is refused.
TEST(ReportFile, AnImageUpToTheLimitIsDrawnAndOneRowMoreIsNot) {
  for (const int rows : {3072, 3073}) {
    QImage image(4096, rows, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    const std::string page = TPage().Add(18, ImageRecordData(0, 0, 400, 300, Png(image))).Bytes();
    const auto file = TQRReportFile::FromBytes(SavedReport({page}), "image.QRP");
    if (rows == 3072) {
      EXPECT_EQ(Drawn(file->Page(0)).pixel(200, 150), QColor(Qt::darkCyan).rgb());
    } else {
      EXPECT_THROW(file->Page(0), EQRReportError);
    }
  }
}

// In the window a page that cannot be read says why where the page would be, in ink the user
// can see.
TEST(ReportFile, ThePreviewShowsWhyAPageCannotBeRead) {
  auto pages = std::make_unique<TQRSavedPages>(TQRReportFile::FromBytes(SavedReport({Cases().front().page}), "bad.QRP"));
  TQRPreviewWindow window(std::move(pages));
  window.resize(900, 700);
  window.show();
  const QImage shown = window.findChild<QScrollArea*>()->widget()->grab().toImage();
  int ink = 0;
  for (int y = 0; y < shown.height(); ++y)
    for (int x = 0; x < shown.width(); ++x) ink += qGray(shown.pixel(x, y)) < 100 ? 1 : 0;
  EXPECT_GT(ink, 100) << "no message on the page";
}
