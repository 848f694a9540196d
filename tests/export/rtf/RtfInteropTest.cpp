// SPDX-License-Identifier: MIT
// RTF files as a word processor reads them: LibreOffice converts our files to PDF, and the
// PDF's text (pdftotext -layout) says what landed on which page and where.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <map>
#include <regex>
#include <sstream>

#include "RtfTestSupport.h"
#include "app/Print_Extracted_Data_F.h"
#include "export/pdf/PdfExport.h"
#include "export/rtf/RtfExport.h"
#include "platform/DataSet.h"
#include "reportengine/QuickRep.h"
#include "support/WholeValueRows.h"

using namespace zandrel;

namespace fs = std::filesystem;

namespace {

using rtftest::Settings;

std::string Run(const std::string& command) {
  std::string output;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
    pclose(pipe);
  }
  return output;
}

// Converts the files in one LibreOffice run with a profile of its own, so parallel tests do not
// share one; returns the PDF names in the same order.
std::vector<std::string> ConvertToPdf(const TTempFolder& dir, const std::vector<std::string>& files) {
  std::string command = "soffice -env:UserInstallation=file://" + dir.Path() +
                        "/profile --headless --norestore --convert-to pdf --outdir " + dir.Path() + "/pdf";
  for (const std::string& file : files) command += " '" + file + "'";
  Run(command + " >/dev/null 2>&1");
  std::vector<std::string> pdfs;
  for (const std::string& file : files) pdfs.push_back(dir.Path() + "/pdf/" + fs::path(file).stem().string() + ".pdf");
  return pdfs;
}

int PageCount(const std::string& pdf) {
  std::smatch match;
  std::string info = Run("pdfinfo '" + pdf + "' 2>/dev/null");
  return std::regex_search(info, match, std::regex(R"(Pages:\s+(\d+))")) ? std::stoi(match[1]) : 0;
}

std::string PageText(const std::string& pdf, int page) {
  return Run("pdftotext -layout -f " + std::to_string(page) + " -l " + std::to_string(page) + " '" + pdf + "' - 2>/dev/null");
}

struct WordBox {
  double xMin = 0, yMin = 0, xMax = 0;
};

// The first box of each word on the page, in points.
std::map<std::string, WordBox> WordBoxes(const std::string& pdf, int page) {
  std::string html = Run("pdftotext -bbox -f " + std::to_string(page) + " -l " + std::to_string(page) + " '" + pdf +
                         "' - 2>/dev/null");
  std::map<std::string, WordBox> words;
  std::regex word(R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="[\d.]+">([^<]*)</word>)re");
  for (auto it = std::sregex_iterator(html.begin(), html.end(), word); it != std::sregex_iterator(); ++it)
    words.emplace((*it)[4], WordBox{std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3])});
  return words;
}

struct Word {
  std::string text;
  double xMin = 0, yMax = 0;
};

// Every word of the page with its box's left and bottom edges, in points. The bottom edge is
// the baseline and the font's descent: the box's top would differ more between a face and one
// that stands in for it for letters the code page lacks.
std::vector<Word> Words(const std::string& pdf, int page) {
  std::string html = Run("pdftotext -bbox -f " + std::to_string(page) + " -l " + std::to_string(page) + " '" + pdf +
                         "' - 2>/dev/null");
  std::vector<Word> words;
  std::regex word(R"re(<word xMin="([\d.]+)" yMin="[\d.]+" xMax="[\d.]+" yMax="([\d.]+)">([^<]*)</word>)re");
  for (auto it = std::sregex_iterator(html.begin(), html.end(), word); it != std::sregex_iterator(); ++it)
    words.push_back({(*it)[3], std::stod((*it)[1]), std::stod((*it)[2])});
  return words;
}

std::vector<std::string> Texts(std::vector<Word> words) {
  std::vector<std::string> texts;
  for (const Word& w : words) texts.push_back(w.text);
  std::sort(texts.begin(), texts.end());
  return texts;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

std::string Export(TQuickRep& report, TzrRTFExportSettings& settings, const std::string& path) {
  TzrRTFExportFilter filter(path, settings);
  report.ExportToFilter(filter);
  return path;
}

// The rows of the extracted table, as the extraction writes them.
std::unique_ptr<TMemDataSet> ExtractRows(int count, bool longMail = false) {
  const char* fields[] = {"Client_First_Name", "Client_Last_Name", "Fax_Code", "Fax_No", "eMail", "Cell_Code",
                          "Cell_No", "Tel_Code", "Tel_No", "DR_No", "Ins_Co_Name"};
  std::vector<TMemDataSet::FieldDef> defs;
  for (const char* name : fields) defs.push_back({name, ftString, 40});
  auto data = std::make_unique<TMemDataSet>(defs);
  for (int i = 1; i <= count; ++i) {
    std::string n = std::to_string(i);
    // A long address runs into the next column, as real ones do.
    std::string mail = longMail ? "anna.smit" + n + ".accounts@brokerage-clients.example" : "a" + n + "@x.za";
    data->AppendRow({"Anna" + n, "Smit" + n, "011", "555" + n, mail, "082", "777" + n, "021", "444" + n, "DR" + n,
                     "Insurer" + n});
  }
  data->Open();
  return data;
}

}  // namespace

// Two pages of boxed labels written as the export library's own controls hand them over: one
// text item each, framed on all four sides.
std::string BoxedLabels(const std::string& path) {
  Settings settings;
  TzrRTFExportFilter filter(path, settings);
  filter.Start(2100, 2970, TFont("Arial", 10));
  for (int page = 1; page <= 2; ++page) {
    filter.NewPage();
    for (int row = 0; row < 40; ++row)
      for (int column = 0; column < 4; ++column) {
        TzrTextItem item;
        item.X = 150 + column * 450;
        item.Y = 150 + row * 66;
        item.Box = {int(item.X), int(item.Y), 400, 50};
        item.BackColor = clWhite;
        item.Lines = {"P" + std::to_string(page) + "R" + std::to_string(row + 1) + "C" + std::to_string(column + 1)};
        item.Frame.DrawTop = item.Frame.DrawBottom = item.Frame.DrawLeft = item.Frame.DrawRight = true;
        filter.WriteText(item);
      }
    filter.EndPage();
  }
  filter.Finish();
  return path;
}

TEST(RtfInterop, TwoPagePositionalReportsKeepEachPagesValuesOnItsPage) {
  TTempFolder dir;
  Settings settings;
  TMemDataSet data({{"Name", ftString, 40}});
  for (int i = 1; i <= 70; ++i) data.AppendRow({"Value " + std::to_string(i)});
  data.Open();
  TQuickRep report;
  report.DataSet = &data;
  report.Page.TopMargin = report.Page.BottomMargin = report.Page.LeftMargin = report.Page.RightMargin = 127;
  TQRCustomBand& band = report.AddBand("Detail", rbDetail);
  band.Size.Height = 66;
  TQRDBText& text = band.Add<TQRDBText>("Name");
  text.DataSet = &data;
  text.DataField = "Name";
  text.Size = {13, 11, 400, 45};
  ASSERT_EQ(report.Prepare(), 2);
  std::vector<std::string> pdfs =
      ConvertToPdf(dir, {Export(report, settings, dir.File("two.rtf")), BoxedLabels(dir.File("boxed.rtf"))});

  ASSERT_EQ(PageCount(pdfs[0]), 2);
  const std::string first = PageText(pdfs[0], 1), second = PageText(pdfs[0], 2);
  EXPECT_NE(first.find("Value 1\n"), std::string::npos);
  EXPECT_NE(first.find("Value 41\n"), std::string::npos);
  EXPECT_EQ(first.find("Value 42"), std::string::npos);
  EXPECT_NE(second.find("Value 42\n"), std::string::npos);
  EXPECT_NE(second.find("Value 70\n"), std::string::npos);
  EXPECT_EQ(second.find("Value 41\n"), std::string::npos);

  ASSERT_EQ(PageCount(pdfs[1]), 2);
  for (int page = 1; page <= 2; ++page) {
    const std::string text = PageText(pdfs[1], page);
    const std::string mine = "P" + std::to_string(page), other = "P" + std::to_string(3 - page);
    EXPECT_NE(text.find(mine + "R1C1"), std::string::npos) << page;
    EXPECT_NE(text.find(mine + "R40C4"), std::string::npos) << page;
    EXPECT_EQ(text.find(other + "R"), std::string::npos) << page;
  }
}

// The report's page frame frames every page the word processor shows, along the margins, as
// the preview has it: the later pages' sections bring their own borders.
TEST(RtfInterop, PageFrameFramesEveryPageAlongTheMargins) {
  TTempFolder dir;
  Settings settings;
  TMemDataSet data({{"Name", ftString, 40}});
  for (int i = 1; i <= 70; ++i) data.AppendRow({"Value " + std::to_string(i)});
  data.Open();
  TQuickRep report;
  report.DataSet = &data;
  report.Page.TopMargin = report.Page.BottomMargin = report.Page.LeftMargin = report.Page.RightMargin = 127;
  report.Frame = TQRFrame{clRed, true, true, true, true, psSolid, 1};
  TQRCustomBand& band = report.AddBand("Detail", rbDetail);
  band.Size.Height = 66;
  TQRDBText& text = band.Add<TQRDBText>("Name");
  text.DataSet = &data;
  text.DataField = "Name";
  text.Size = {100, 11, 400, 45};
  ASSERT_EQ(report.Prepare(), 2);
  const std::vector<std::string> pdfs = ConvertToPdf(dir, {Export(report, settings, dir.File("framed.rtf"))});
  ASSERT_EQ(PageCount(pdfs[0]), 2);
  ::Run("pdftoppm -r 50 -png '" + pdfs[0] + "' '" + dir.File("page") + "'");
  for (int page = 1; page <= 2; ++page) {
    SCOPED_TRACE("page " + std::to_string(page));
    const QImage image(QString::fromStdString(dir.File("page-" + std::to_string(page) + ".png")));
    ASSERT_FALSE(image.isNull());
    // Reddish pixels near a line of the page (as fractions of its width and height), within
    // 2 mm of it.
    const double mm = 50 / 25.4;
    auto red = [&](bool vertical, double at) {
      int hits = 0, n = 0;
      for (double t = 0.1; t <= 0.9; t += 0.02, ++n) {
        bool found = false;
        for (int d = -int(2 * mm); d <= int(2 * mm) && !found; ++d) {
          const int x = vertical ? int(at * image.width()) + d : int(t * image.width());
          const int y = vertical ? int(t * image.height()) : int(at * image.height()) + d;
          const QColor c(image.pixel(x, y));
          found = c.red() > 200 && c.green() < 150 && c.blue() < 150;
        }
        hits += found;
      }
      return double(hits) / n;
    };
    const double left = 12.7 / 210, top = 12.7 / 297;
    EXPECT_GT(red(false, top), 0.9) << "top";
    EXPECT_GT(red(false, 1 - top), 0.9) << "bottom";
    EXPECT_GT(red(true, left), 0.9) << "left";
    EXPECT_GT(red(true, 1 - left), 0.9) << "right";
  }
}

// Four different margins, so a word processor that swaps two of them, or reads one for another,
// puts the text elsewhere: a label at the top left of the printable area and one ending at its
// right edge, in both modes.
TEST(RtfInterop, FourDifferentMarginsPlaceTheTextWhereTheReportHasIt) {
  TTempFolder dir;
  TQuickRep report;
  report.Page.LeftMargin = 150;    // 15 mm
  report.Page.RightMargin = 400;   // 40 mm
  report.Page.TopMargin = 250;     // 25 mm
  report.Page.BottomMargin = 100;  // 10 mm
  TQRCustomBand& band = report.AddBand("Title", rbTitle);
  band.Size.Height = 100;
  TQRLabel& left = band.Add<TQRLabel>("TopLeft");
  left.Caption = "TopLeft";
  left.Size = {0, 0, 300, 50};
  const int printable = 2100 - 150 - 400;
  TQRLabel& right = band.Add<TQRLabel>("RightEdge");
  right.Caption = "RightEdge";
  right.AutoSize = false;
  right.Alignment = taRightJustify;
  right.Size = {double(printable - 400), 0, 400, 50};
  ASSERT_EQ(report.Prepare(), 1);

  Settings settings;
  const std::string positional = Export(report, settings, dir.File("margins.rtf"));
  const std::string rtf = rtftest::ReadFile(positional);
  // Twips: 1 mm = 1440 / 25.4.
  EXPECT_NE(rtf.find("\\margl850\\margr2268\\margt1417\\margb567"), std::string::npos) << rtf.substr(0, 400);
  settings.SetOptimizationMode(omEaseOfEditing);
  const std::string editing = Export(report, settings, dir.File("margins-editing.rtf"));
  const auto pdfs = ConvertToPdf(dir, {positional, editing});
  const double point = 72 / 25.4;  // points per millimetre
  for (const std::string& pdf : pdfs) {
    SCOPED_TRACE(pdf);
    const auto words = WordBoxes(pdf, 1);
    ASSERT_TRUE(words.count("TopLeft") && words.count("RightEdge")) << PageText(pdf, 1);
    EXPECT_NEAR(words.at("TopLeft").xMin, 15 * point, 3);
    EXPECT_NEAR(words.at("TopLeft").yMin, 25 * point, 4);
    EXPECT_NEAR(words.at("RightEdge").xMax, (210 - 40) * point, 3);
  }
}

TEST(RtfInterop, ExtractedDataReportInBothModes) {
  TTempFolder dir;
  auto rows = ExtractRows(40);
  TPrint_Extracted_Data form(*rows);
  const int pages = form.Report.Prepare();
  ASSERT_GE(pages, 2);
  Settings settings;
  const std::string positional = Export(form.Report, settings, dir.File("positional.rtf"));
  settings.SetOptimizationMode(omEaseOfEditing);
  const std::string editing = Export(form.Report, settings, dir.File("editing.rtf"));
  auto longRows = ExtractRows(40, true);
  TPrint_Extracted_Data longForm(*longRows);
  const std::string overlapping = Export(longForm.Report, settings, dir.File("overlapping.rtf"));
  std::vector<std::string> pdfs = ConvertToPdf(dir, {positional, editing, overlapping});

  // Addresses too long for their column wrap after the hyphen and take their rows down; the
  // later values stay on the row's first line in their columns.
  ASSERT_EQ(PageCount(pdfs[2]), longForm.Report.Prepare());
  std::string overlapText;
  for (int page = 1; page <= PageCount(pdfs[2]); ++page) overlapText += PageText(pdfs[2], page);
  for (int i = 1; i <= 40; ++i) {
    std::string n = std::to_string(i);
    EXPECT_TRUE(std::regex_search(overlapText, std::regex("Anna" + n + " +Smit" + n + " .*brokerage- +082 +777" + n +
                                                           " +021 +444" + n + " +DR" + n + " +Insurer" + n + "\n")))
        << "row " << i;
  }
  pdfs.pop_back();

  for (const std::string& pdf : pdfs) {
    SCOPED_TRACE(pdf);
    EXPECT_EQ(PageCount(pdf), pages);
    EXPECT_NE(PageText(pdf, 1).find("Anna1 "), std::string::npos);
    EXPECT_NE(PageText(pdf, pages).find("Anna40 "), std::string::npos);
    std::string all;
    for (int page = 1; page <= PageCount(pdf); ++page) all += PageText(pdf, page);
    for (const char* heading : {"Client", "First Name", "Last Name", "Fax", "email", "Cell", "Tel", "DR No"})
      EXPECT_NE(all.find(heading), std::string::npos) << heading;
    for (int i = 1; i <= 40; ++i) {
      std::string n = std::to_string(i);
      // One row reads as one line, its values in the report's column order.
      std::regex line("Anna" + n + " +Smit" + n + " +011 +555" + n + " +a" + n + "@x\\.za +082 +777" + n + " +021 +444" +
                      n + " +DR" + n + " +Insurer" + n + "\n");
      EXPECT_TRUE(std::regex_search(all, line)) << "row " << i;
    }
  }
  // The positional file puts each value where the report printed it (points from the paper's
  // top-left corner): the row's first value at the left margin plus its offset, the DR number
  // in its column, the right-aligned insurer ending at its column's right edge.
  constexpr double kPointsPerMm = 72 / 25.4;
  const double rowTop = (12.7 + 10.6 + 1.1) * kPointsPerMm;
  struct Expected {
    const char* word;
    double left, right;  // mm; 0 where the test does not look
  } expected[] = {{"Anna1", 12.7 + 1.3, 0}, {"DR1", 12.7 + 192.4, 0}, {"Insurer1", 0, 12.7 + 248.2 + 21.7}};
  std::map<std::string, WordBox> words = WordBoxes(pdfs[0], 1);
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.word);
    ASSERT_TRUE(words.count(e.word));
    const WordBox& box = words[e.word];
    EXPECT_NEAR(box.yMin, rowTop, 3);
    if (e.left) {
      EXPECT_NEAR(box.xMin, e.left * kPointsPerMm, 3);
    }
    if (e.right) {
      EXPECT_NEAR(box.xMax, e.right * kPointsPerMm, 4);
    }
  }
}

TEST(RtfInterop, HostileTextAndBrokenRichTextStillMakeADocument) {
  TTempFolder dir;
  Settings settings;
  const std::string path = dir.File("hostile.rtf");
  {
    TzrRTFExportFilter filter(path, settings);
    filter.Start(2100, 2970, TFont("Arial", 10));
    filter.NewPage();
    std::string every;
    for (int b = 1; b < 256; ++b) every += char(b);
    filter.TextOut(100, 100, TFont("Arial", 10), clWhite, taLeftJustify, every);
    filter.TextOut(100, 300, TFont("Arial", 10), clWhite, taLeftJustify, "Braces } { \\par \\\\ end");
    filter.TextOut(100, 400, TFont("Arial", 10), clWhite, taLeftJustify, "Mixed \xD0\x96\xE2\x82\xAC\xF0\x9F\x98\x80 ok");
    for (const char* source : {"{\\rtf1{\\fonttbl{\\f0 Ari", "}}}{\\b unbalanced}}{{{", "no tables at all\\"}) {
      TzrTextItem rich;
      rich.Lines = {source};
      rich.IsRichText = true;
      rich.Box = {100, 600, 400, 100};
      filter.WriteText(rich);
    }
    filter.TextOut(100, 900, TFont("Arial", 10), clWhite, taLeftJustify, "Last line");
    filter.EndPage();
    filter.Finish();
  }
  std::string pdf = ConvertToPdf(dir, {path})[0];
  ASSERT_EQ(PageCount(pdf), 1);
  const std::string text = PageText(pdf, 1);
  EXPECT_NE(text.find("Braces } { \\par \\\\ end"), std::string::npos) << text;
  EXPECT_NE(text.find("Mixed \xD0\x96\xE2\x82\xAC"), std::string::npos) << text;
  EXPECT_NE(text.find("Last line"), std::string::npos);
}

// The word processor's rendering of the RTF in both layouts against our own PDF of the same
// report: the same pages with the same words, and every word where the PDF has it, to half a
// millimetre once the page's common offset (the two files' fonts measure their boxes a little
// differently) is taken out; that offset is the same on every page, so no page's rows move.
void ExpectBothLayoutsWhereThePdfHasTheWords(TQuickRep& report, int pages) {
  TTempFolder dir;
  ASSERT_EQ(report.Prepare(), pages);
  TzrPDFExportSettings pdfSettings;
  pdfSettings.SetShowSetupDialog(false);
  const std::string ours = dir.File("ours.pdf");
  {
    TzrPDFExportFilter filter(ours, pdfSettings);
    report.ExportToFilter(filter);
  }
  Settings settings;
  const std::string positional = Export(report, settings, dir.File("positional.rtf"));
  settings.SetOptimizationMode(omEaseOfEditing);
  const std::string editing = Export(report, settings, dir.File("editing.rtf"));
  const std::vector<std::string> rendered = ConvertToPdf(dir, {positional, editing});

  constexpr double kHalfMillimetre = 0.5 * 72 / 25.4;  // points
  for (const std::string& theirs : rendered) {
    SCOPED_TRACE(theirs);
    ASSERT_EQ(PageCount(theirs), pages);
    double firstOffsetX = 0, firstOffsetY = 0;
    for (int page = 1; page <= pages; ++page) {
      SCOPED_TRACE("page " + std::to_string(page));
      const std::vector<Word> expected = Words(ours, page), got = Words(theirs, page);
      ASSERT_GT(expected.size(), 20u);
      ASSERT_EQ(Texts(got), Texts(expected));
      // The offset from the words that stand once on the page, then each of our words against
      // the nearest of theirs with the same text.
      std::map<std::string, int> count;
      for (const Word& e : expected) ++count[e.text];
      std::vector<double> dx, dy;
      for (const Word& e : expected)
        for (const Word& g : got)
          if (count[e.text] == 1 && g.text == e.text) {
            dx.push_back(g.xMin - e.xMin);
            dy.push_back(g.yMax - e.yMax);
          }
      const double offsetX = Median(dx), offsetY = Median(dy);
      EXPECT_LT(std::hypot(offsetX, offsetY), 3.0);
      if (page == 1) firstOffsetX = offsetX, firstOffsetY = offsetY;
      EXPECT_NEAR(offsetX, firstOffsetX, kHalfMillimetre);
      EXPECT_NEAR(offsetY, firstOffsetY, kHalfMillimetre);
      for (const Word& e : expected) {
        const Word* nearest = nullptr;
        for (const Word& g : got)
          if (g.text == e.text && (!nearest || std::hypot(g.xMin - offsetX - e.xMin, g.yMax - offsetY - e.yMax) <
                                                   std::hypot(nearest->xMin - offsetX - e.xMin,
                                                              nearest->yMax - offsetY - e.yMax)))
            nearest = &g;
        EXPECT_NEAR(nearest->xMin - offsetX, e.xMin, kHalfMillimetre) << e.text;
        EXPECT_NEAR(nearest->yMax - offsetY, e.yMax, kHalfMillimetre) << e.text;
      }
    }
  }
}

TEST(RtfInterop, BothLayoutsPutEveryValueWhereThePdfPutsIt) {
  auto rows = ExtractRows(60);
  TPrint_Extracted_Data form(*rows);
  ExpectBothLayoutsWhereThePdfHasTheWords(form.Report, 3);
}

// Values that do not fit their columns wrap, stretch their rows and shrink in the PDF, which
// shows each whole in its column apart from the others: the word processor shows them there too.
TEST(RtfInterop, ValuesTooWideForTheirColumnsStandWhereThePdfPutsThem) {
  auto table = wholevalues::MakeTable();
  TPrint_Extracted_Data form(*table);
  ExpectBothLayoutsWhereThePdfHasTheWords(form.Report, 1);
}
