// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <QImage>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <cstring>
#include <map>
#include <regex>
#include <fstream>
#include <sstream>

#include "support/ShellCommand.h"
#include "app/ExportCommand.h"
#include "app/Showcase_Report.h"
#include "app/ViewCommand.h"
#include "export/excel/ExcelExport.h"
#include "reportengine/QRPageSet.h"
#include "reportengine/QRReportFile.h"
#include "app/Showcase_RichText.h"

using namespace zandrel;

namespace {

int CountOf(const std::string& text, const std::string& word) {
  int n = 0;
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
  return n;
}

std::string Export(const QTemporaryDir& dir, const std::string& format) {
  const std::string file = dir.filePath(QString::fromStdString("showcase." + format)).toStdString();
  const TExportRequest request = ParseExportArguments({"--report", "showcase", "--format", format, "-o", file});
  PrepareExportFormats(request);
  std::ostringstream out;
  ExportShowcase(request, out);
  // The three pages of the bands and the fourth on which the rich-text notes end.
  EXPECT_EQ(out.str(), "Saved 4 pages of the report to " + file + "\n");
  return file;
}

// The pictures a PDF page holds, from pdfimages' list: "page num type width height ...".
std::vector<int> ImagesPerPage(const std::string& pdf, int pages) {
  std::vector<int> count(size_t(pages) + 1, 0);
  std::istringstream list(Shell("pdfimages -list '" + pdf + "'"));
  std::string line;
  while (std::getline(list, line)) {
    int page = 0;
    if (std::sscanf(line.c_str(), "%d", &page) == 1 && page >= 1 && page <= pages) ++count[size_t(page)];
  }
  return count;
}

}  // namespace

// Three pages: the title's pictures and shapes, the rows, the summary's lines.
TEST(Showcase, ThreePagesFromEveryBand) {
  TShowcase_Report form;
  std::unique_ptr<TQRPageSet> pages = form.Report.PreparePages();
  EXPECT_EQ(pages->PageCount(), 3);
  EXPECT_EQ(form.Data->RecordCount(), 5);
  const TShowcaseArea free = ShowcaseFreeArea();
  EXPECT_LE(free.Top + free.Height, form.SummaryBand.Size.Height);
  for (int i = 0; i < form.SummaryBand.ControlCount(); ++i)
    EXPECT_LE(form.SummaryBand.Controls(i).Size.Top + form.SummaryBand.Controls(i).Size.Height, free.Top)
        << form.SummaryBand.Controls(i).Name << " stands in the free area";
}

TEST(Showcase, CommandLineNamesTheReport) {
  EXPECT_EQ(ParseExportArguments({"--report", "showcase", "--format", "pdf", "-o", "x"}).Report, "showcase");
  EXPECT_EQ(ParseExportArguments({"--report=Extract", "--format", "pdf", "-o", "x"}).Report, "");
  EXPECT_THROW(ParseExportArguments({"--report", "summary", "--format", "pdf", "-o", "x"}), EExportUsage);
  EXPECT_EQ(ViewCommand({"--report", "nothing"}), kExitUsage);
  EXPECT_EQ(ViewCommand({"--report", "showcase", "saved.QRP"}), kExitUsage);
}

// The showcase's export options hold for its own export only.
TEST(Showcase, ExportOptionsComeBackAfterTheExportInterop) {
  TzrExcelExportSettings settings;
  settings.SetIncludedItems({ikText});
  settings.SetImageDPI(1);
  settings.Formatting().SetRowSpacing(0);
  settings.Preferences().SetActiveHyperLinks(false);
  {
    TShowcaseExportOptions options(settings);
    EXPECT_EQ(settings.IncludedItems(), TzrIncludedItems::All());
    EXPECT_FALSE(settings.BackgroundImage().Empty());
    EXPECT_EQ(settings.ImageDPI(), -1);
    EXPECT_EQ(settings.Formatting().RowSpacing(), -1);
    EXPECT_TRUE(settings.Preferences().ActiveHyperLinks());
  }
  EXPECT_EQ(settings.IncludedItems(), TzrIncludedItems({ikText}));
  EXPECT_TRUE(settings.BackgroundImage().Empty());
  EXPECT_EQ(settings.ImageDPI(), 1);
  EXPECT_EQ(settings.Formatting().RowSpacing(), 0);
  EXPECT_FALSE(settings.Preferences().ActiveHyperLinks());
}

// The PDF: four pages that qpdf finds sound; page 1 holds the three pictures, pages 3 and 4 the
// picture of the rich-text notes (the background is a pattern); the Czech and Cyrillic text is there as text.
TEST(ShowcaseInterop, PdfHasThePicturesShapesAndText) {
  QTemporaryDir dir;
  const std::string pdf = Export(dir, "pdf");
  int status = -1;
  Shell("qpdf --check '" + pdf + "'", &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(ImagesPerPage(pdf, 4), (std::vector<int>{0, 3, 0, 1, 1}));
  const std::string text = Shell("pdftotext -layout '" + pdf + "' -");
  for (const char* words : {"Příliš žluťoučký kůň", "Съешь же ещё", "Анна Петрова", "www.example.org/zandrel",
                            "Right-aligned 1 234,50", "Centred text"})
    EXPECT_NE(text.find(words), std::string::npos) << words;
  // The link is a link.
  EXPECT_EQ(Shell("grep -c /S/URI '" + pdf + "'"), "1\n");
  // The yellow note box and the cyan rectangle are painted where the preview has them.
  Shell("pdftoppm -r 48 -f 1 -l 1 -png -singlefile '" + pdf + "' '" + dir.filePath("page").toStdString() + "'");
  QImage page(dir.filePath("page.png"));
  ASSERT_FALSE(page.isNull());
  TShowcase_Report form;
  std::unique_ptr<TQRPageSet> pages = form.Report.PreparePages();
  const QImage preview = pages->RenderImage(0, 48);
  ASSERT_EQ(preview.size(), page.size());
  for (QPoint p : {QPoint(57, 198), QPoint(179, 270)}) {
    SCOPED_TRACE(std::to_string(p.x()) + "," + std::to_string(p.y()));
    EXPECT_EQ(QColor(page.pixel(p)).name().toStdString(), QColor(preview.pixel(p)).name().toStdString());
  }
}

// The workbook: xlrd reads its cells; the spreadsheet opens it and shows pictures.
TEST(ShowcaseInterop, WorkbookOpensWithItsCellsAndPictures) {
  QTemporaryDir dir;
  const std::string xls = Export(dir, "xls");
  const std::string cells = Shell(
      "/usr/bin/python3 -c \"import sys, xlrd; s = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0); "
      "print('\\n'.join(str(c.value) for r in range(s.nrows) for c in s.row(r)))\" '" + xls + "'");
  for (const char* words : {"Zandrel showcase", "Pictures", "Margaret O'Neill", "Lines", "1250.5"})
    EXPECT_NE(cells.find(words), std::string::npos) << words << "\n" << cells;
  EXPECT_EQ(CountOf(cells, "Zandrel showcase"), 4);

  int status = -1;
  Shell("cd '" + dir.path().toStdString() + "' && libreoffice -env:UserInstallation=file://" +
            dir.path().toStdString() + "/profile --headless --convert-to pdf showcase.xls",
        &status);
  ASSERT_EQ(status, 0);
  // The JPEG, the bitmap, the metafile and the background picture of each worksheet page
  // come through as pictures of the spreadsheet's PDF.
  const std::string list = Shell("pdfimages -list '" + dir.filePath("showcase.pdf").toStdString() + "'");
  EXPECT_GE(CountOf(list, "\n") - 2, 3) << list;
}

// The .xlsx: the cells of the .xls, and every picture, shape and line a picture whose top-left
// corner sits in the cell where the .xls anchors the same object; LibreOffice shows them.
namespace {
// Drawings stay off the text in a workbook's print: the titles of the sheet's first page are
// not under the background picture, nor the framed note under its filled box. Each word's
// letters show in their own colour (the middle of the word's box, clear of lines).
void ExpectTitleAndNoteInTheirColours(const QTemporaryDir& dir, const std::string& pdf) {
  const std::string words = Shell("pdftotext -bbox -f 1 -l 1 '" + pdf + "' -");
  constexpr int kDpi = 300;
  Shell("pdftoppm -png -r " + std::to_string(kDpi) + " -singlefile -f 1 -l 1 '" + pdf + "' '" +
        dir.filePath("sheet").toStdString() + "'");
  const QImage sheet(dir.filePath("sheet.png"));
  ASSERT_FALSE(sheet.isNull());
  const std::regex box(R"re(xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">(Zandrel|note:)<)re");
  int seen = 0;
  for (auto it = std::sregex_iterator(words.begin(), words.end(), box); it != std::sregex_iterator(); ++it) {
    const std::smatch& m = *it;
    SCOPED_TRACE(m.str());
    ++seen;
    const double scale = kDpi / 72.0;
    const int x0 = int(std::stod(m[1]) * scale), x1 = int(std::stod(m[3]) * scale);
    const double top = std::stod(m[2]) * scale, bottom = std::stod(m[4]) * scale;
    const int y0 = int(top + (bottom - top) / 4), y1 = int(bottom - (bottom - top) / 4);
    const bool title = m[5] == "Zandrel";
    int letters = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        const QColor c = sheet.pixelColor(x, y);
        letters += title ? c.blue() > c.red() + 60 && c.blue() > c.green() + 60
                         : c.red() > 150 && c.green() < 110 && c.blue() < 110;
      }
    EXPECT_GT(letters, (x1 - x0) * (y1 - y0) / 20);
  }
  EXPECT_GE(seen, 2);
}
}  // namespace

TEST(ShowcaseInterop, XlsxPicturesSitInTheCellsOfTheXls) {
  QTemporaryDir dir;
  const std::string xls = Export(dir, "xls");
  const std::string xlsx = Export(dir, "xlsx");
  const std::string script = dir.filePath("anchors.py").toStdString();
  std::ofstream(script) << R"(import re, struct, sys, zipfile, olefile, openpyxl, xlrd
book = olefile.OleFileIO(sys.argv[1]).openstream('Book').read()
old, at = [], 0
while at + 4 <= len(book):
    number, length = struct.unpack_from('<HH', book, at)
    if number == 0x5D:
        column, _, row = struct.unpack_from('<HHH', book, at + 4 + 10)
        old.append((column, row))
    at += 4 + length
package = zipfile.ZipFile(sys.argv[2])
drawing = package.read('xl/drawings/drawing1.xml').decode()
new = [(int(c), int(r)) for c, r in re.findall(r'<xdr:from><xdr:col>(\d+)</xdr:col><xdr:colOff>\d+</xdr:colOff><xdr:row>(\d+)</xdr:row>', drawing)]
print(len(old), sorted(old) == sorted(new))
s, ws = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0), openpyxl.load_workbook(sys.argv[2]).worksheets[0]
a = {(r, c): s.cell_value(r, c) for r in range(s.nrows) for c in range(s.ncols) if s.cell_value(r, c) != ''}
b = {(c.row - 1, c.column - 1): c.value for row in ws.iter_rows() for c in row if c.value is not None}
def latin(text):
    try:
        str(text).encode('cp1252')
        return True
    except UnicodeEncodeError:
        return False
# xlrd reads every cell in the workbook's one code page: names of other alphabets differ there.
differ = [k for k in a if a[k] != b[k]]
print(a.keys() == b.keys(), len(differ), all(not latin(b[k]) for k in differ))
)";
  int status = -1;
  const std::string out = Shell("/usr/bin/python3 '" + script + "' '" + xls + "' '" + xlsx + "'", &status);
  ASSERT_EQ(status, 0) << out;
  // 32 objects: pictures, shapes, lines and the background picture; the cells differ
  // only where the .xls has names of other alphabets that xlrd does not read.
  EXPECT_EQ(out, "32 True\nTrue 11 True\n");
  Shell("cd '" + dir.path().toStdString() + "' && libreoffice -env:UserInstallation=file://" +
            dir.path().toStdString() + "/profile --headless --convert-to pdf showcase.xlsx",
        &status);
  ASSERT_EQ(status, 0);
  const std::string list = Shell("pdfimages -list '" + dir.filePath("showcase.pdf").toStdString() + "'");
  EXPECT_GE(CountOf(list, "\n") - 2, 20) << list;
  // A shape filled under the page's text, or left clear, is its outline on a clear picture.
  ExpectTitleAndNoteInTheirColours(dir, dir.filePath("showcase.pdf").toStdString());
}

namespace {

// A worksheet as the spreadsheet lays it out (from its own flat document): the left edge of
// each column and the top of each row, in millimetres, the cells' texts, and where each
// drawing's top-left corner and bottom edge lie.
struct SpreadsheetLayout {
  std::vector<double> columnLeft{0}, rowTop{0};
  std::map<std::string, std::pair<int, int>> cells;  // text -> row, column
  struct Drawing {
    std::string name;
    double x, y, bottom;
  };
  std::vector<Drawing> drawings;
};

double Millimetres(const QStringView length) {
  static const std::pair<const char*, double> kUnits[] = {{"in", 25.4}, {"cm", 10}, {"mm", 1}, {"pt", 25.4 / 72}};
  for (const auto& [unit, mm] : kUnits)
    if (length.endsWith(QLatin1String(unit))) return length.chopped(int(std::strlen(unit))).toDouble() * mm;
  return 0;
}

SpreadsheetLayout ReadSpreadsheetLayout(const QString& fods) {
  QFile file(fods);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << fods.toStdString();
  QXmlStreamReader xml(&file);
  SpreadsheetLayout layout;
  std::map<QString, double> widths, heights;
  QString style;
  int tables = 0, row = -1, column = 0, cellRepeats = 1;
  bool inCell = false;  // a drawing in a cell is placed from the cell's corner
  QString text;
  while (!xml.atEnd()) {
    xml.readNext();
    const QStringView name = xml.qualifiedName();
    const QXmlStreamAttributes a = xml.attributes();
    if (xml.isStartElement()) {
      if (name == u"style:style") style = a.value("style:name").toString();
      if (name == u"style:table-column-properties") widths[style] = Millimetres(a.value("style:column-width"));
      if (name == u"style:table-row-properties") heights[style] = Millimetres(a.value("style:row-height"));
      if (name == u"table:table") ++tables;
      if (tables != 1) continue;
      // Repeats are capped: a worksheet's empty columns and rows run on to its last ones.
      auto repeats = [&](const char* attribute) { return std::clamp(a.value(attribute).toInt(), 1, 2000); };
      if (name == u"table:table-column")
        for (int n = repeats("table:number-columns-repeated"); n > 0; --n)
          layout.columnLeft.push_back(layout.columnLeft.back() + widths[a.value("table:style-name").toString()]);
      if (name == u"table:table-row") {
        row = int(layout.rowTop.size()) - 1;
        column = 0;
        for (int n = repeats("table:number-rows-repeated"); n > 0; --n)
          layout.rowTop.push_back(layout.rowTop.back() + heights[a.value("table:style-name").toString()]);
      }
      if (name == u"table:table-cell" || name == u"table:covered-table-cell") cellRepeats = repeats("table:number-columns-repeated");
      if (name == u"table:table-cell" || name == u"table:covered-table-cell") text.clear();
      if (name == u"table:table-cell" || name == u"table:covered-table-cell") inCell = true;
      if (name == u"text:p") text += xml.readElementText(QXmlStreamReader::IncludeChildElements);
      if (a.hasAttribute("svg:x") && a.hasAttribute("svg:height")) {
        const bool placed = inCell && row >= 0 && size_t(column) < layout.columnLeft.size();
        const double x = placed ? layout.columnLeft[size_t(column)] : 0, y = placed ? layout.rowTop[size_t(row)] : 0;
        layout.drawings.push_back({a.value("draw:name").toString().toStdString(), x + Millimetres(a.value("svg:x")),
                                   y + Millimetres(a.value("svg:y")),
                                   y + Millimetres(a.value("svg:y")) + Millimetres(a.value("svg:height"))});
      }
    }
    if (xml.isEndElement() && tables == 1 && (name == u"table:table-cell" || name == u"table:covered-table-cell")) {
      inCell = false;
      if (!text.isEmpty()) layout.cells.emplace(text.trimmed().toStdString(), std::make_pair(row, column));
      column += cellRepeats;
    }
  }
  return layout;
}

}  // namespace

// In the spreadsheet every picture and shape of page 1 stands right above its caption: its left
// edge within 2 mm of the caption cell's, its bottom above the caption's row, and its top below
// the section title's row. It is as tall as on the page, and as far below its title (8 mm) as
// there, within 2 mm; page 2's status badge keeps its outline 1 mm above its label, 7 mm tall.
// The .xlsx places its pictures in the same way.
TEST(ShowcaseInterop, WorkbookDrawingsStandAboveTheirCaptions) {
  QTemporaryDir dir;
  Export(dir, "xls");
  Export(dir, "xlsx");
  int status = -1;
  for (const char* format : {"xls", "xlsx"}) {
    SCOPED_TRACE(format);
    const QString sub = dir.filePath(format);
    Shell("cd '" + dir.path().toStdString() + "' && libreoffice -env:UserInstallation=file://" +
              dir.path().toStdString() + "/profile --headless --convert-to fods --outdir '" + sub.toStdString() +
              "' showcase." + format,
          &status);
    ASSERT_EQ(status, 0);
    const SpreadsheetLayout layout = ReadSpreadsheetLayout(sub + "/showcase.fods");
    struct Captioned {
      const char* caption;
      const char* title;
      double height;  // on the page, mm
    };
    const Captioned captions[] = {
        {"JPEG photo, stretched", "Pictures", 40},
        {"256-colour bitmap, centred", "Pictures", 40},
        {"Metafile drawing", "Pictures", 40},
        {"Rectangle, solid fill", "Shapes, pens and brushes", 28},
        {"Rounded, hatched, dashed pen", "Shapes, pens and brushes", 28},
        {"Ellipse, cross hatch, 5-pixel pen", "Shapes, pens and brushes", 28},
        {"Horizontal", "Shapes, pens and brushes", 28},
        {"Backward diagonal", "Shapes, pens and brushes", 28},
    };
    for (const auto& [caption, title, height] : captions) {
      SCOPED_TRACE(caption);
      ASSERT_EQ(layout.cells.count(caption), 1u);
      ASSERT_EQ(layout.cells.count(title), 1u);
      const auto [row, column] = layout.cells.at(caption);
      const double left = layout.columnLeft.at(size_t(column)), top = layout.rowTop.at(size_t(row));
      const double titleTop = layout.rowTop.at(size_t(layout.cells.at(title).first));
      const double titleBottom = layout.rowTop.at(size_t(layout.cells.at(title).first) + 1);
      bool found = false, placed = false;
      for (const SpreadsheetLayout::Drawing& d : layout.drawings) {
        if (std::abs(d.x - left) > 2) continue;
        found |= d.bottom <= top + 0.5 && d.y >= titleBottom && d.y < top;
        placed |= std::abs(d.bottom - d.y - height) <= 2 && std::abs(d.y - (titleTop + 8)) <= 2;
      }
      EXPECT_TRUE(found) << "caption cell at " << left << " mm, " << top << " mm";
      EXPECT_TRUE(placed) << "title's row at " << titleTop << " mm";
    }
    ASSERT_EQ(layout.cells.count("Placed"), 1u);
    const auto [badgeRow, badgeColumn] = layout.cells.at("Placed");
    const double badgeTop = layout.rowTop.at(size_t(badgeRow));
    bool badge = false;
    for (const SpreadsheetLayout::Drawing& d : layout.drawings)
      badge |= std::abs(d.y - (badgeTop - 1)) <= 2 && std::abs(d.bottom - d.y - 7) <= 2;
    EXPECT_TRUE(badge) << "label's row at " << badgeTop << " mm";
  }

  // Drawings stay off the text: the titles of the sheet's first page are not under the
  // background picture, nor the framed note under its filled box. Each word's letters show in
  // their own colour in the spreadsheet's print (the middle of the word's box, clear of lines).
  Shell("cd '" + dir.path().toStdString() + "' && libreoffice -env:UserInstallation=file://" +
            dir.path().toStdString() + "/profile --headless --convert-to pdf showcase.xls",
        &status);
  ASSERT_EQ(status, 0);
  ExpectTitleAndNoteInTheirColours(dir, dir.filePath("showcase.pdf").toStdString());
}

namespace {
// The word processor's PDF of an RTF file in the folder, and its page count.
std::string WordProcessorPdf(const QTemporaryDir& dir, const std::string& rtf, int* pages) {
  int status = -1;
  Shell("cd '" + dir.path().toStdString() + "' && libreoffice -env:UserInstallation=file://" +
            dir.path().toStdString() + "/profile --headless --convert-to pdf '" + rtf + "'",
        &status);
  EXPECT_EQ(status, 0);
  const std::string pdf = dir.filePath(QString::fromStdString(rtf.substr(0, rtf.rfind('.')) + ".pdf")).toStdString();
  std::smatch found;
  const std::string info = Shell("pdfinfo '" + pdf + "'");
  *pages = std::regex_search(info, found, std::regex(R"(Pages:\s+(\d+))")) ? std::stoi(found[1]) : 0;
  return pdf;
}

// A page rendered at 72 dots per inch, so that a pixel is a point, or at a multiple of it.
QImage PageInPoints(const QTemporaryDir& dir, const std::string& pdf, int page, int pixelsPerPoint = 1) {
  const std::string png = dir.filePath("page-in-points").toStdString();
  Shell("pdftoppm -png -r " + std::to_string(72 * pixelsPerPoint) + " -singlefile -f " + std::to_string(page) + " -l " + std::to_string(page) + " '" + pdf +
        "' '" + png + "'");
  return QImage(QString::fromStdString(png + ".png"));
}

// Pixels darker than mid-grey in a rectangle of the page.
int DarkPixels(const QImage& image, int left, int top, int width, int height) {
  int dark = 0;
  for (int y = top; y < top + height; ++y)
    for (int x = left; x < left + width; ++x)
      if (image.valid(x, y) && qGray(image.pixel(x, y)) < 128) ++dark;
  return dark;
}
}  // namespace

// The RTF: the word processor shows each report page on one page, with the pictures, the
// background behind the text and the rounded rectangle's corners.
TEST(ShowcaseInterop, RtfOpensInTheWordProcessorWithItsPictures) {
  QTemporaryDir dir;
  Export(dir, "rtf");
  int count = 0;
  const std::string pdf = WordProcessorPdf(dir, "showcase.rtf", &count);
  // Pages 3 and 4 start with the page-high band and then a picture; the band must not push the
  // page's text onto a page of its own.
  EXPECT_EQ(count, 4);
  // The three pictures and the background on page 1, the background on every other page.
  const std::vector<int> images = ImagesPerPage(pdf, count);
  EXPECT_EQ(images[1], 4);
  for (int page = 2; page <= count; ++page) EXPECT_GE(images[size_t(page)], 1) << page;
  const std::string text = Shell("pdftotext -layout '" + pdf + "' -");
  for (const char* words : {"Příliš žluťoučký kůň", "Съешь же ещё", "Олег Соколов"})
    EXPECT_NE(text.find(words), std::string::npos) << words;

  // The centred background picture stands where the fourth row's town is: the town's letters
  // are drawn over it, not hidden under it.
  std::smatch town;
  const std::string words = Shell("pdftotext -bbox -f 2 -l 2 '" + pdf + "' -");
  ASSERT_TRUE(std::regex_search(words, town,
                                std::regex(R"re(xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">Новосибирск<)re")))
      << words;
  const int left = int(std::stod(town[1])), top = int(std::stod(town[2]));
  const QImage rows = PageInPoints(dir, pdf, 2);
  EXPECT_GT(DarkPixels(rows, left, top, int(std::stod(town[3])) - left, int(std::stod(town[4])) - top), 20);

  // The rounded rectangle (dashed navy pen, 1/6 of its height as corner radius) at 184.25 pt,
  // 263.6 pt: its pen runs along the top edge but leaves the corner's first 3 points free.
  const QImage shapes = PageInPoints(dir, pdf, 1);
  EXPECT_GT(DarkPixels(shapes, 230, 261, 40, 5), 8);
  EXPECT_EQ(DarkPixels(shapes, 184, 263, 3, 3), 0);

  // No text is shaded in its own colour (each colour has one number in the file).
  const std::string rtf = Shell("cat '" + dir.filePath("showcase.rtf").toStdString() + "'");
  const std::regex shaded(R"(\\shading10000\\cfpat(\d+)(?:\\cbpat\d+)?\\q[lrcj]\{\\f\d+\\cf(\d+)|\\cf(\d+)\\fs\d+\\chshdng10000\\chcbpat(\d+))");
  for (auto it = std::sregex_iterator(rtf.begin(), rtf.end(), shaded); it != std::sregex_iterator(); ++it) {
    const std::smatch& m = *it;
    if (m[1].matched)
      EXPECT_NE(m[1].str(), m[2].str()) << m.str();
    else
      EXPECT_NE(m[3].str(), m[4].str()) << m.str();
  }
  // The status badges: transparent white labels on a teal shape. Each word's letters are
  // white on the teal: a white box (a frame painted opaque) would leave no teal between the
  // letters, a text hidden under the shape no white.
  const QImage fine = PageInPoints(dir, pdf, 2, 4);
  const std::regex badge(R"re(xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">(Quoted|Placed|Renewal|Lapsed)<)re");
  int badges = 0;
  for (auto it = std::sregex_iterator(words.begin(), words.end(), badge); it != std::sregex_iterator(); ++it, ++badges) {
    const std::smatch& m = *it;
    SCOPED_TRACE(m[5].str() + " at " + m[1].str() + ", " + m[2].str());
    int light = 0, teal = 0, all = 0;
    for (int y = int(std::stod(m[2]) * 4); y < int(std::stod(m[4]) * 4); ++y)
      for (int x = int(std::stod(m[1]) * 4); x < int(std::stod(m[3]) * 4); ++x, ++all) {
        const QColor c = fine.pixelColor(x, y);
        if (c.red() > 200 && c.green() > 200 && c.blue() > 200) ++light;
        if (c.red() < 80 && c.green() > 90 && c.blue() > 90) ++teal;
      }
    EXPECT_GT(light, all / 10) << light << " white of " << all;
    EXPECT_GT(teal, all / 3) << teal << " teal of " << all;
  }
  EXPECT_EQ(badges, 5);

  // An opaque label keeps its own colour behind its text: the framed label's pale blue.
  std::smatch framed;
  const std::string firstPage = Shell("pdftotext -bbox -f 1 -l 1 '" + pdf + "' -");
  ASSERT_TRUE(std::regex_search(firstPage, framed,
                                std::regex(R"re(xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">label<)re")));
  const QImage labels = PageInPoints(dir, pdf, 1, 4);
  int paleBlue = 0, all = 0;
  for (int y = int(std::stod(framed[2]) * 4); y < int(std::stod(framed[4]) * 4); ++y)
    for (int x = int(std::stod(framed[1]) * 4); x < int(std::stod(framed[3]) * 4); ++x, ++all) {
      const QColor c = labels.pixelColor(x, y);
      paleBlue += std::abs(c.red() - 232) < 8 && std::abs(c.green() - 244) < 8 && c.blue() > 247;
    }
  EXPECT_GT(paleBlue, all / 2) << paleBlue << " pale blue of " << all;
}

// The notes continued on page 4 as a text box after the page-high band: still one page each.
TEST(ShowcaseInterop, RtfWithRichTextNotesKeepsFourPages) {
  QTemporaryDir dir;
  const std::string file = dir.filePath("notes.rtf").toStdString();
  const TExportRequest request =
      ParseExportArguments({"--report", "showcase", "--format", "rtf", "--rich-text", "rtf", "-o", file});
  PrepareExportFormats(request);
  std::ostringstream out;
  ExportShowcase(request, out);
  int count = 0;
  const std::string pdf = WordProcessorPdf(dir, "notes.rtf", &count);
  EXPECT_EQ(count, 4);
  EXPECT_NE(Shell("pdftotext -f 4 -l 4 '" + pdf + "' -").find("End of the policy notes."), std::string::npos);
}

TEST(Showcase, SavedPagesOpenAgain) {
  QTemporaryDir dir;
  const std::string file = Export(dir, "qrp");
  EXPECT_EQ(LoadSavedReport(file)->PageCount(), 4);
}

// Without a display the command says the preview needs one, as for a saved report; the
// showcase's pages are built first, so a fault in them would show here as another failure.
TEST(Showcase, ViewWithoutADisplaySaysSo) {
  QTemporaryDir dir;
  QProcess zandrel;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) environment.remove(name);
  environment.insert("XDG_CONFIG_HOME", dir.path());
  zandrel.setProcessEnvironment(environment);
  zandrel.start(ZANDREL_BINARY, {"view", "--report", "showcase"});
  ASSERT_TRUE(zandrel.waitForFinished());
  const QString error = QString::fromUtf8(zandrel.readAllStandardError());
  EXPECT_EQ(zandrel.exitCode(), kExitFailed) << error.toStdString();
  EXPECT_TRUE(error.contains("needs the desktop")) << error.toStdString();
}

// The showcase draws everything a report page can hold: pictures, shapes, frames, rich text.
// Read back from its saved file through the checks, every page draws exactly as recorded.
TEST(Showcase, ASavedShowcaseReadsBackThroughTheChecksUnchanged) {
  TShowcase_Report form;
  const TShowcaseRichText richText = AddShowcaseRichText(form);
  std::unique_ptr<TQRPageSet> pages = form.Report.PreparePages();
  QTemporaryDir dir;
  const std::string path = dir.filePath("showcase.QRP").toStdString();
  pages->SaveToFile(path);
  const std::unique_ptr<TQRReportFile> file = TQRReportFile::Open(path);
  ASSERT_EQ(file->PageCount(), pages->PageCount());
  TQRPageSet checked;
  checked.PaperWidth = file->PaperWidth();
  checked.PaperLength = file->PaperLength();
  for (int i = 0; i < file->PageCount(); ++i) checked.AddPage(file->Page(i));
  for (int i = 0; i < pages->PageCount(); ++i)
    EXPECT_EQ(checked.RenderImage(i, 150), pages->RenderImage(i, 150)) << "page " << i + 1;
}
