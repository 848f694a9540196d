// SPDX-License-Identifier: MIT
// The showcase's rich-text page saved in each format with each rich-text encoding, as a user
// runs the export, and opened with the format's independent readers.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "support/ShellCommand.h"
#include "support/TempFolder.h"

namespace fs = std::filesystem;

namespace {

// Runs the program's export command once for the whole suite, giving eight files: three formats by
// three encodings, less PDF with RTF source. The three RTF files are then converted to PDF by the
// office program, so that they can be read with the same tools as the exported PDFs. The tests
// only read these files through the static helpers, which build the paths and turn the output of
// outside readers into counts and text. The option test at the end stands apart and runs the
// command with arguments it must refuse.
struct ShowcaseFiles : testing::Test {
  static inline fs::path dir;

  static void SetUpTestSuite() {
    // The process number keeps parallel runs apart; the folder is emptied first because a number
    // can come round again.
    dir = fs::temp_directory_path() / ("zandrel-showcase-richtext-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    // One settings file of its own, so the run reads nothing of the machine's.
    std::ofstream(dir / "zandrel.ini") << "AnsiCodePage=1252\n";
    for (const char* format : {"pdf", "rtf", "xls"})
      for (const char* encoding : {"image", "plain", "rtf"}) {
        // The command refuses this pair, as the option test below checks.
        if (std::string(format) == "pdf" && std::string(encoding) == "rtf") continue;
        int status = -1;
        const std::string out = Shell(Export(format, encoding, File(format, encoding)), &status);
        // Stops the set-up at the first failed export, with the command's output as the message.
        ASSERT_EQ(status, 0) << out;
      }
    // The bare file names rely on the cd and must match what File builds; the results go to the
    // office folder, where Office looks for them.
    Shell("cd " + dir.string() + " && soffice -env:UserInstallation=file://" + dir.string() +
          "/profile --headless --norestore --convert-to pdf --outdir office rtf-image.rtf rtf-plain.rtf rtf-rtf.rtf");
  }
  static void TearDownTestSuite() { fs::remove_all(dir); }

  static std::string File(const std::string& format, const std::string& encoding) {
    // For example pdf-plain.pdf or xls-image.xls.
    return (dir / (format + "-" + encoding + "." + format)).string();
  }
  static std::string Export(const std::string& format, const std::string& encoding, const std::string& file) {
    return std::string(ZANDREL_BINARY) + " export --config " + (dir / "zandrel.ini").string() +
           " --report showcase --format " + format + " --rich-text " + encoding + " -o " + file;
  }
  static std::string Office(const std::string& encoding) { return (dir / "office" / ("rtf-" + encoding + ".pdf")).string(); }

  static int Pages(const std::string& pdf) {
    std::smatch match;
    const std::string info = Shell("pdfinfo '" + pdf + "'");
    // Gives 0 when pdfinfo reports no page count, so an unreadable file fails the comparison
    // instead of throwing.
    return std::regex_search(info, match, std::regex(R"(Pages:\s+(\d+))")) ? std::stoi(match[1]) : 0;
  }
  static std::string Text(const std::string& pdf, int first, int last) {
    // Pages count from 1 and both ends are included.
    return Shell("pdftotext -f " + std::to_string(first) + " -l " + std::to_string(last) + " '" + pdf + "' -");
  }
  // Images pdfimages lists on a page.
  static int Images(const std::string& pdf, int page) {
    const std::string list = Shell("pdfimages -list -f " + std::to_string(page) + " -l " + std::to_string(page) + " '" + pdf + "'");
    int lines = 0;
    // Each picture takes one line, so five line ends mean three pictures; empty output would give
    // -2 and is raised to 0.
    for (char c : list) lines += c == '\n';
    return std::max(0, lines - 2);  // two heading lines
  }
  static std::string Cells(const std::string& xls) {
    // Prints each non-empty text cell on a line of its own and skips numbers, so a search with
    // line ends on both sides matches a whole cell.
    return Shell("/usr/bin/python3 -c \"import sys, xlrd\nb = xlrd.open_workbook(sys.argv[1])\n"
                 "for s in b.sheets():\n  for r in range(s.nrows):\n    for c in range(s.ncols):\n"
                 "      v = s.cell_value(r, c)\n      if isinstance(v, str) and v: print(v)\" '" + xls + "'");
  }
};

}  // namespace

TEST_F(ShowcaseFiles, InteropPdfCarriesThePartsAsTextOrAsPictures) {
  const std::string plain = File("pdf", "plain"), image = File("pdf", "image");
  for (const std::string& pdf : {plain, image}) {
    EXPECT_NE(Shell("qpdf --check '" + pdf + "'").find("No syntax or stream encoding errors"), std::string::npos);
    // The notes do not fit on page 3 and go on on page 4.
    EXPECT_EQ(Pages(pdf), 4);
    // The data-aware fields are text in every encoding.
    EXPECT_NE(Text(pdf, 3, 3).find("Fenwick Mutual"), std::string::npos);
  }
  EXPECT_NE(Text(plain, 3, 3).find("Policy notes"), std::string::npos);
  EXPECT_NE(Text(plain, 3, 3).find("1. Cover."), std::string::npos);
  // Together with the next check this shows that the notes are split between the pages, neither
  // cut off nor repeated.
  EXPECT_EQ(Text(plain, 3, 3).find("End of the policy notes."), std::string::npos);
  EXPECT_NE(Text(plain, 4, 4).find("End of the policy notes."), std::string::npos);
  // As pictures the notes leave no text on either page.
  EXPECT_EQ(Text(image, 3, 4).find("Policy notes"), std::string::npos);
  // Compared with the plain file rather than with a fixed number, so other pictures on the page do
  // not matter.
  EXPECT_GT(Images(image, 3), Images(plain, 3));
  EXPECT_GT(Images(image, 4), Images(plain, 4));
}

TEST_F(ShowcaseFiles, InteropWordProcessorShowsEachEncoding) {
  for (const char* encoding : {"image", "plain", "rtf"}) {
    SCOPED_TRACE(encoding);
    // The upper limit of 99 lies far beyond the report's end and stands for all pages.
    const std::string text = Text(Office(encoding), 1, 99);
    EXPECT_NE(text.find("Monthly premium"), std::string::npos);
    const bool asText = std::string(encoding) != "image";
    // Checks both directions: the words must be found with plain and rtf, and must be missing with
    // image.
    EXPECT_EQ(text.find("Policy notes") != std::string::npos, asText);
    EXPECT_EQ(text.find("End of the policy notes.") != std::string::npos, asText);
  }
  EXPECT_GT(Images(Office("image"), 3) + Images(Office("image"), 4), 0);
  // The RTF source is a text box of the document, not text shown as it is.
  EXPECT_EQ(Text(Office("rtf"), 1, 99).find("fonttbl"), std::string::npos);
  std::ifstream in(File("rtf", "rtf"), std::ios::binary);
  const std::string rtf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(rtf.find("\\dptxbx"), std::string::npos);
}

TEST_F(ShowcaseFiles, InteropSpreadsheetHasThePlainLinesAsCells) {
  const std::string plain = Cells(File("xls", "plain"));
  // The line ends demand a cell with exactly this text, not a longer cell that contains it.
  EXPECT_NE(plain.find("\nPolicy notes\n"), std::string::npos) << plain;
  EXPECT_NE(plain.find("\nEnd of the policy notes.\n"), std::string::npos);
  const std::string image = Cells(File("xls", "image"));
  EXPECT_EQ(image.find("Policy notes"), std::string::npos);
  // Proves that the workbook was read, so the missing notes above are not due to empty output.
  EXPECT_NE(image.find("Fenwick Mutual"), std::string::npos);
}

TEST(ShowcaseRichTextOption, RefusesWhatItCannotDo) {
  const TTempFolder folder("zandrel-showcase-option");
  const fs::path dir = folder.Path();
  const std::string file = (dir / "out.pdf").string();
  // Each case pairs arguments with the message expected: an encoding the format lacks, an unknown
  // encoding, the option without the showcase, and a format it does not apply to.
  struct Case {
    const char* arguments;
    const char* message;
  } cases[] = {
      {"--report showcase --format pdf --rich-text rtf", "the format pdf cannot export rich text as rtf"},
      {"--report showcase --format pdf --rich-text html", "--rich-text 'html': give image, plain or rtf"},
      {"--format pdf --rich-text plain", "--rich-text needs --report showcase"},
      {"--report showcase --format qrp --rich-text plain", "--rich-text applies to pdf, xls, xlsx and rtf, not to qrp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    // Starts at a value that differs from the expected 2, so a status that was never set fails.
    int status = -1;
    const std::string out = Shell(std::string(ZANDREL_BINARY) + " export " + c.arguments + " -o " + file, &status);
    EXPECT_EQ(status, 2);
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
    // A refusal must come before the output file is created; all cases share one path, so a file
    // left by one would also fail the next.
    EXPECT_FALSE(fs::exists(file));
  }
}
