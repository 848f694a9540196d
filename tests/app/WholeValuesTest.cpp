// SPDX-License-Identifier: MIT
// The report of values that do not fit their columns, saved as PDF and read back by poppler:
// every value reads whole in its column, apart from every other, and the preview shows the same.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <QImage>

#include "app/Export_Config.h"
#include "app/Print_Extracted_Data_F.h"
#include "export/pdf/PdfExport.h"
#include "platform/Services.h"
#include "reportengine/QRPageSet.h"
#include "support/FileBytes.h"
#include "support/ShellCommand.h"
#include "support/WholeValueRows.h"

using namespace zandrel;

namespace {

constexpr double kPointsPerMm = 72 / 25.4;
constexpr double kLeftMarginMm = 12.7;

struct Word {
  std::string text;
  double xMin, yMin, xMax, yMax;  // points from the page's top left
  bool used = false;
};

// The words of page 1 as pdftotext -bbox gives them.
std::vector<Word> PdfWords(const std::string& pdf) {
  const std::string html = Shell("pdftotext -bbox -f 1 -l 1 '" + pdf + "' -");
  static const std::regex word(
      R"re(<word xMin="([-0-9.]+)" yMin="([-0-9.]+)" xMax="([-0-9.]+)" yMax="([-0-9.]+)">([^<]*)</word>)re");
  std::vector<Word> words;
  for (std::sregex_iterator it(html.begin(), html.end(), word), end; it != end; ++it) {
    std::string text = (*it)[5];
    for (auto [entity, plain] : {std::pair{"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}})
      for (size_t at; (at = text.find(entity)) != std::string::npos;) text.replace(at, strlen(entity), plain);
    words.push_back({text, std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]), std::stod((*it)[4])});
  }
  return words;
}

std::string WithoutBlanks(std::string text) {
  std::erase(text, ' ');
  return text;
}

struct Box {
  double xMin, yMin, xMax, yMax;
  bool Overlaps(const Box& o) const { return xMin < o.xMax && o.xMin < xMax && yMin < o.yMax && o.yMin < yMax; }
};

// Where one value of one row was found in the PDF.
struct Placed {
  std::string value;
  Box box;
};

// The words of the row, left to right and line by line, inside [left, right] that spell the
// value (blanks and line breaks between its words left out), marked used; false when they
// do not.
bool TakeValue(std::vector<Word*>& row, const std::string& value, double left, double right, Box& box) {
  const std::string wanted = WithoutBlanks(value);
  std::vector<Word*> inColumn;
  for (Word* word : row)
    if (!word->used && word->xMin >= left - 0.5 && word->xMax <= right + 0.5) inColumn.push_back(word);
  // The value's words follow each other in reading order, wherever they start.
  for (size_t first = 0; first < inColumn.size(); ++first) {
    std::string spelt;
    for (size_t last = first; last < inColumn.size() && spelt.size() < wanted.size(); ++last) {
      spelt += inColumn[last]->text;
      if (spelt != wanted.substr(0, std::min(spelt.size(), wanted.size()))) break;
      if (spelt == wanted) {
        box = {1e9, 1e9, -1e9, -1e9};
        for (size_t i = first; i <= last; ++i) {
          inColumn[i]->used = true;
          box = {std::min(box.xMin, inColumn[i]->xMin), std::min(box.yMin, inColumn[i]->yMin),
                 std::max(box.xMax, inColumn[i]->xMax), std::max(box.yMax, inColumn[i]->yMax)};
        }
        return true;
      }
    }
  }
  return false;
}

int InkIn(const QImage& page, const Box& points) {
  const double perPoint = page.width() / (297 * kPointsPerMm);
  int ink = 0;
  for (int y = std::max(0, int(points.yMin * perPoint)); y < std::min(page.height(), int(points.yMax * perPoint) + 1); ++y)
    for (int x = std::max(0, int(points.xMin * perPoint)); x < std::min(page.width(), int(points.xMax * perPoint) + 1); ++x)
      ink += qGray(page.pixel(x, y)) < 160;
  return ink;
}

TEST(WholeValuesInterop, EveryValueReadsWholeInItsColumnApartFromTheOthersInPdfAndPreview) {
  TServiceRecorder services;
  InitializeExportFormats();
  ConfigureMainFormExports();
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("zandrel-whole-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  struct RemoveAtEnd {
    std::filesystem::path dir;
    ~RemoveAtEnd() { std::filesystem::remove_all(dir); }
  } removeAtEnd{dir};
  const std::string pdf = (dir / "whole.pdf").string();
  auto table = wholevalues::MakeTable();
  TPrint_Extracted_Data form(*table);
  const QImage preview = form.Report.PreparePages()->RenderImage(0, 96);
  {
    TzrPDFExportFilter filter(pdf);
    form.Report.ExportToFilter(filter);
  }
  ASSERT_EQ(Shell("qpdf --check '" + pdf + "' > /dev/null; echo $?"), "0\n");

  // Each column spans from its left edge to the next column's; the DR number and the
  // right-aligned insurer share the last stretch up to the insurer's right edge.
  struct Span {
    double left, right;  // points
  };
  std::vector<Span> spans;
  std::vector<double> lefts;
  for (int c = 0; c < form.DetailBand1.ControlCount(); ++c)
    lefts.push_back(form.DetailBand1.Controls(c).AsLabel()->DesignSize().Left);
  const TQRSize& insurer = form.DetailBand1.Controls(form.DetailBand1.ControlCount() - 1).AsLabel()->DesignSize();
  for (size_t c = 0; c < lefts.size(); ++c) {
    const double left = c + 1 == lefts.size() ? lefts[c - 1] : lefts[c];
    const double right = c + 2 >= lefts.size() ? insurer.Left + insurer.Width : lefts[c + 1];
    spans.push_back({(kLeftMarginMm + left / 10) * kPointsPerMm, (kLeftMarginMm + right / 10) * kPointsPerMm});
  }
  // The PDF draws right-aligned text from its width on the screen, which the printed size in
  // whole points (10 for the 9.75 of 13 pixels) exceeds: the insurer may end up to 2.5 points
  // past its edge, in the page's margin of its column.
  spans.back().right += 2.5;

  std::vector<Word> words = PdfWords(pdf);
  ASSERT_FALSE(words.empty());
  // A row runs from its DR number's top to the next row's; DR numbers are single words.
  std::vector<double> rowTops;
  for (const wholevalues::Row& row : wholevalues::Rows()) {
    auto dr = std::find_if(words.begin(), words.end(), [&](const Word& w) {
      return w.text == row.drNo && std::abs(w.xMin - spans[9].left) < 1;
    });
    ASSERT_NE(dr, words.end()) << row.drNo;
    rowTops.push_back(dr->yMin - 2);
  }
  rowTops.push_back(1e9);

  QImage pdfPage;
  ASSERT_EQ(Shell("pdftoppm -png -r 96 -f 1 -l 1 '" + pdf + "' '" + (dir / "page").string() + "'"), "");
  ASSERT_TRUE(pdfPage.load((dir / "page-1.png").string().c_str()));
  ASSERT_EQ(pdfPage.size(), preview.size());

  const auto& rows = wholevalues::Rows();
  for (size_t r = 0; r < rows.size(); ++r) {
    SCOPED_TRACE("row " + std::to_string(r + 1) + " (" + rows[r].lastName + ")");
    std::vector<Word*> rowWords;
    for (Word& word : words)
      if (word.yMin >= rowTops[r] && word.yMin < rowTops[r + 1]) rowWords.push_back(&word);
    std::vector<Placed> placed;
    // Column order takes the DR number before the insurer, with which it shares a stretch.
    for (size_t c = 0; c < std::size(wholevalues::kColumns); ++c) {
      const wholevalues::Column& column = wholevalues::kColumns[c];
      const std::string value = rows[r].*column.value;
      if (value.empty()) continue;
      // A value may run on over columns left empty in its row.
      double right = spans[c].right;
      for (size_t next = c + 1; next + 2 < std::size(wholevalues::kColumns) && *(rows[r].*wholevalues::kColumns[next].value) == 0; ++next)
        right = spans[next].right;
      Box box{};
      EXPECT_TRUE(TakeValue(rowWords, value, spans[c].left, right, box))
          << column.field << " '" << value << "' is not whole in its column";
      placed.push_back({value, box});
    }
    for (const Word* word : rowWords)
      EXPECT_TRUE(word->used) << "'" << word->text << "' is part of no value: a fragment";
    // The first row's values fit: each on the row's one line, at its column's left edge (or,
    // for the insurer, ending at its right edge), in the report's own size.
    if (r == 0)
      for (size_t v = 0; v < placed.size(); ++v) {
        EXPECT_NEAR(placed[v].box.yMin, placed[0].box.yMin, 0.01) << placed[v].value;
        EXPECT_NEAR(placed[v].box.yMax - placed[v].box.yMin, placed[0].box.yMax - placed[0].box.yMin, 0.01);
        if (v + 1 < placed.size()) EXPECT_NEAR(placed[v].box.xMin, spans[v].left, 0.01) << placed[v].value;
      }
    for (size_t a = 0; a < placed.size(); ++a)
      for (size_t b = a + 1; b < placed.size(); ++b)
        EXPECT_FALSE(placed[a].box.Overlaps(placed[b].box)) << placed[a].value << " overlaps " << placed[b].value;
    // The preview draws each value where the PDF has it: about as much ink in its box.
    for (const Placed& value : placed) {
      const int onPage = InkIn(preview, value.box), inPdf = InkIn(pdfPage, value.box);
      EXPECT_GT(onPage, 0) << value.value;
      EXPECT_LE(std::abs(inPdf - onPage), 10 + onPage / 4) << value.value << ": page " << onPage << ", pdf " << inPdf;
    }
  }
}

}  // namespace
