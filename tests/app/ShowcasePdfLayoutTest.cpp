// SPDX-License-Identifier: MIT
// Where the showcase's rich-text notes land in its PDF with the plain-text encoding: the runs
// read from the file's content with the widths and ascents the file declares for their fonts,
// and the words as poppler finds them, against the frame the file draws around the notes.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <map>
#include <regex>
#include <sstream>

#include "app/ExportCommand.h"
#include "export/pdf/PdfTestSupport.h"
#include "support/ShellCommand.h"

using namespace pdftest;

namespace {

// A rectangle in PDF points, origin at the bottom left.
struct Box {
  double Left = 0, Bottom = 0, Right = 0, Top = 0;
};

// A font resource as a viewer measures it: 1/1000 em per character code (simple) or per
// glyph (composite), and the ascent above the baseline.
struct Font {
  bool Composite = false;
  std::map<int, int> Widths;
  int DefaultWidth = 0;
  int Ascent = 0;
  int Width(int code) const {
    const auto it = Widths.find(code);
    return it == Widths.end() ? DefaultWidth : it->second;
  }
};

// One text run: its font, size, start and text (bytes of a literal, or glyph numbers).
struct TextRun {
  int FontIndex = 0;
  int Size = 0;
  double X = 0, Baseline = 0;
  std::vector<int> Codes;
  double Width(const Font& font) const {
    double thousandths = 0;
    for (int code : Codes) thousandths += font.Width(code);
    return thousandths * Size / 1000;
  }
};

int Reference(const std::string& text, const std::string& key) {
  std::smatch match;
  return std::regex_search(text, match, std::regex(key + R"(\s*(\d+) 0 R)")) ? std::stoi(match[1]) : 0;
}

std::vector<int> Numbers(const std::string& text) {
  std::vector<int> numbers;
  std::istringstream in(text);
  for (int n; in >> n;) numbers.push_back(n);
  return numbers;
}

class ShowcasePdf {
 public:
  explicit ShowcasePdf(const std::string& path) : bytes_(ReadFile(path)) {
    std::smatch match;
    const std::string kids = ObjectText(bytes_, 2);
    const std::regex kid(R"((\d+) 0 R)"), font(R"(/F(\d+) (\d+) 0 R)");
    for (auto it = std::sregex_iterator(kids.begin(), kids.end(), kid);
         it != std::sregex_iterator(); ++it)
      pages_.push_back(std::stoi((*it)[1]));
    const std::string resources = ObjectText(bytes_, 5);
    for (auto it = std::sregex_iterator(resources.begin(), resources.end(), font);
         it != std::sregex_iterator(); ++it)
      fonts_[std::stoi((*it)[1])] = ReadFont(std::stoi((*it)[2]));
  }

  int PageCount() const { return int(pages_.size()); }
  const Font& FontOf(const TextRun& run) const { return fonts_.at(run.FontIndex); }

  std::string Content(int page) const {
    const int contents = Reference(ObjectText(bytes_, pages_.at(size_t(page - 1))), "/Contents");
    const std::string data = StreamData(bytes_, contents);
    const std::string inflated = Inflate(data);
    return inflated == "<not a zlib stream>" ? data : inflated;
  }

  // The frame stroked in the colour (as the content writes it), and its line width.
  std::optional<std::pair<Box, double>> Frame(int page, const std::string& color) const {
    const std::string content = Content(page);
    std::smatch match;
    const std::regex frame(R"((\d+) w\r\n)" + color + R"( RG ([\d.]+) ([\d.]+) ([\d.]+) ([\d.]+) re)");
    if (!std::regex_search(content, match, frame)) return std::nullopt;
    const double x = std::stod(match[2]), y = std::stod(match[3]), w = std::stod(match[4]), h = std::stod(match[5]);
    return std::make_pair(Box{x, y, x + w, y + h}, std::stod(match[1]));
  }

  std::vector<TextRun> Runs(int page) const {
    std::vector<TextRun> runs;
    const std::string content = Content(page);
    const std::regex head(R"(/F(\d+) (\d+) Tf\r\n(?:0 T[cw]\r\n)*([\d.-]+) ([\d.-]+) Td\s*([(<]))");
    for (auto it = std::sregex_iterator(content.begin(), content.end(), head); it != std::sregex_iterator(); ++it) {
      TextRun run;
      run.FontIndex = std::stoi((*it)[1]);
      run.Size = std::stoi((*it)[2]);
      run.X = std::stod((*it)[3]);
      run.Baseline = std::stod((*it)[4]);
      size_t at = size_t(it->position(5)) + 1;
      if ((*it)[5] == "<") {
        for (; content[at] != '>'; at += 4) run.Codes.push_back(std::stoi(content.substr(at, 4), nullptr, 16));
      } else {
        for (; content[at] != ')'; ++at) {
          if (content[at] == '\\') ++at;  // an escaped character is itself
          run.Codes.push_back(uint8_t(content[at]));
        }
      }
      runs.push_back(std::move(run));
    }
    return runs;
  }

 private:
  // The text between "key [" and "]" (std::regex recurses per character: too deep for these).
  static std::string Array(const std::string& dict, const std::string& key) {
    const size_t at = dict.find(key + " [");
    if (at == std::string::npos) return {};
    const size_t start = at + key.size() + 2;
    return dict.substr(start, dict.find(']', start) - start);
  }

  Font ReadFont(int n) const {
    Font font;
    std::string dict = ObjectText(bytes_, n);
    std::smatch match;
    if (const int descendant = Reference(dict, "/DescendantFonts \\["); descendant) {
      font.Composite = true;
      dict = ObjectText(bytes_, descendant);
      font.DefaultWidth = 1000;
      const std::vector<int> w = Numbers(Array(dict, "/W"));
      for (size_t i = 0; i + 2 < w.size(); i += 3)
        for (int g = w[i]; g <= w[i + 1]; ++g) font.Widths[g] = w[i + 2];
    } else if (std::regex_search(dict, match, std::regex(R"(/FirstChar (\d+))"))) {
      const int first = std::stoi(match[1]);
      const std::vector<int> w = Numbers(Array(dict, "/Widths"));
      for (size_t i = 0; i < w.size(); ++i) font.Widths[first + int(i)] = w[i];
    }
    const std::string descriptor = ObjectText(bytes_, Reference(dict, "/FontDescriptor"));
    if (std::regex_search(descriptor, match, std::regex(R"(/Ascent (-?\d+))"))) font.Ascent = std::stoi(match[1]);
    return font;
  }

  std::string bytes_;
  std::vector<int> pages_;
  std::map<int, Font> fonts_;
};

// The notes' frame is grey; the page frame is silver.
const std::string kNotesFrame = "0.5020 0.5020 0.5020";

struct ShowcasePlainPdf : testing::Test {
  static inline QTemporaryDir* dir = nullptr;
  static inline std::string path;

  static void SetUpTestSuite() {
    dir = new QTemporaryDir;
    path = dir->filePath("plain.pdf").toStdString();
    const TExportRequest request =
        ParseExportArguments({"--report", "showcase", "--format", "pdf", "--rich-text", "plain", "-o", path});
    PrepareExportFormats(request);
    std::ostringstream out;
    ExportShowcase(request, out);
  }
  static void TearDownTestSuite() {
    delete dir;
    dir = nullptr;
  }
};

}  // namespace

// Each of the notes' lines ends inside the frame by the widths the file gives its font, and
// the first line's glyphs stay below the frame's top line; on both pages the notes print on.
TEST_F(ShowcasePlainPdf, NotesLinesKeepInsideTheirFrame) {
  const ShowcasePdf pdf(path);
  ASSERT_EQ(pdf.PageCount(), 4);
  for (int page : {3, 4}) {
    SCOPED_TRACE("page " + std::to_string(page));
    const auto frame = pdf.Frame(page, kNotesFrame);
    ASSERT_TRUE(frame);
    const auto [box, lineWidth] = *frame;
    const double inside = lineWidth / 2;
    std::vector<TextRun> notes;
    // A line that ran out of the frame's bottom counts too (the footer is further down).
    for (const TextRun& run : pdf.Runs(page))
      if (run.Baseline > box.Bottom - 12 && run.Baseline < box.Top && run.X >= box.Left - 1 && run.X < box.Right)
        notes.push_back(run);
    ASSERT_GT(notes.size(), 3u);
    double firstBaseline = 0;
    int firstAscent = 0;
    for (const TextRun& run : notes) {
      const double right = run.X + run.Width(pdf.FontOf(run));
      EXPECT_GE(run.X, box.Left + inside);
      EXPECT_LE(right, box.Right - inside) << "a line " << right - box.Right << " pt past the frame at " << run.Baseline;
      // The descent of the default family, whose lines these are.
      EXPECT_GE(run.Baseline - 0.212 * run.Size, box.Bottom + inside) << "a line below the frame";
      if (run.Baseline > firstBaseline) {
        firstBaseline = run.Baseline;
        firstAscent = pdf.FontOf(run).Ascent * run.Size;
      }
    }
    EXPECT_LE(firstBaseline + firstAscent / 1000.0, box.Top - inside);
  }
}

// poppler's word boxes of the notes lie inside the frame's box.
TEST_F(ShowcasePlainPdf, InteropWordBoxesLieInsideTheFrame) {
  const ShowcasePdf pdf(path);
  for (int page : {3, 4}) {
    SCOPED_TRACE("page " + std::to_string(page));
    const auto frame = pdf.Frame(page, kNotesFrame);
    ASSERT_TRUE(frame);
    const auto [box, lineWidth] = *frame;
    // poppler measures from the page's top.
    const double pageHeight = 595.2756, inside = lineWidth / 2;
    const double left = box.Left + inside, right = box.Right - inside;
    const double top = pageHeight - box.Top + inside, bottom = pageHeight - box.Bottom - inside;
    const std::string html = Shell("pdftotext -bbox -f " + std::to_string(page) + " -l " + std::to_string(page) +
                                   " '" + path + "' -");
    const std::regex word(R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
    int words = 0;
    for (auto it = std::sregex_iterator(html.begin(), html.end(), word); it != std::sregex_iterator(); ++it) {
      const double xMin = std::stod((*it)[1]), yMin = std::stod((*it)[2]), xMax = std::stod((*it)[3]),
                   yMax = std::stod((*it)[4]);
      // A word that touches the frame's box belongs to the notes.
      if (xMax <= box.Left - 2 || xMin >= box.Right + 2 || yMax <= pageHeight - box.Top - 2 ||
          yMin >= pageHeight - box.Bottom + 2)
        continue;
      ++words;
      const std::string text = (*it)[5];
      EXPECT_GE(xMin, left) << text;
      EXPECT_LE(xMax, right) << text;
      EXPECT_GE(yMin, top) << text;
      EXPECT_LE(yMax, bottom) << text;
    }
    EXPECT_GT(words, 30);
  }
}
