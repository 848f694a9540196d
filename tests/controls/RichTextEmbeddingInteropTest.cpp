// SPDX-License-Identifier: MIT
// A rich-text control exported as RTF source lands in the RTF document as a text box; the word
// processor reads it back with the same text and formatting. LibreOffice converts each file to
// .docx, whose text-box runs state their formatting plainly.
#include <gtest/gtest.h>

#include <QTextBlock>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "controls/RichTextControls.h"
#include "export/rtf/RtfExport.h"
#include "reportengine/QuickRep.h"
#include "support/RichTextCases.h"
#include "support/ShellCommand.h"

using namespace zandrel;

namespace fs = std::filesystem;

namespace {

// The paragraphs of the first text box of a .docx: "alignment|" and each run as
// "[font;half-points;bold italic underline strike;colour]text", neighbouring runs of one look
// joined.
const char* kDocxSummary = R"py(
import re, sys, zipfile
xml = zipfile.ZipFile(sys.argv[1]).read('word/document.xml').decode()
box = re.search(r'<w:txbxContent>(.*?)</w:txbxContent>', xml, re.S).group(1)
# A run in the document's default font names none.
styles = zipfile.ZipFile(sys.argv[1]).read('word/styles.xml').decode()
default_font = re.search(r'<w:docDefaults>.*?w:ascii="([^"]*)"', styles, re.S).group(1)
def on(rpr, tag):
    m = re.search(r'<w:%s(?: w:val="([^"]*)")?/>' % tag, rpr)
    return '1' if m and m.group(1) not in ('false', '0', 'none') else '0'
for p in re.findall(r'<w:p>(.*?)</w:p>', box, re.S):
    jc = re.search(r'<w:jc w:val="([^"]*)"/>', p)
    jc = {'start': 'left', 'end': 'right'}.get(jc.group(1), jc.group(1)) if jc else 'left'
    line, last, text = jc + '|', None, ''
    for r in re.findall(r'<w:r>(.*?)</w:r>', p, re.S):
        rpr = (re.search(r'<w:rPr>(.*?)</w:rPr>', r, re.S) or re.search('()', '')).group(1)
        font = re.search(r'w:ascii="([^"]*)"', rpr)
        size = re.search(r'<w:sz w:val="(\d+)"/>', rpr)
        color = re.search(r'<w:color w:val="([0-9A-Fa-f]{6})"/>', rpr)
        look = '[%s;%s;%s%s%s%s;%s]' % (font.group(1) if font else default_font, size.group(1) if size else '-',
                                       on(rpr, 'b'), on(rpr, 'i'), on(rpr, 'u'), on(rpr, 'strike'),
                                       color.group(1).upper() if color else '-')
        t = ''.join('\t' if tab else a for a, tab in re.findall(r'<w:t(?: [^>]*)?>([^<]*)</w:t>|(<w:tab/>)', r))
        t = t.replace('&amp;', '&').replace('&lt;', '<').replace('&gt;', '>').replace('&apos;', "'").replace('&quot;', '"')
        if look != last and text:
            line += last + text
            text = ''
        last = look
        text += t
    if text:
        line += last + text
    print(line)
)py";

// Builds from the source document the same summary that kDocxSummary prints for the converted
// file, one line per block. The test compares the two strings exactly, so a change to the format
// on one side needs the same change on the other. A plain 12 point paragraph gives
// "left|[Liberation Sans;24;0000;-]text".
std::string Expected(const QTextDocument& document) {
  std::string out;
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    // The mask drops the vertical flags. A block with no horizontal flag falls through to "left",
    // as a paragraph without w:jc does in the script; "both" is the .docx word for justified.
    const Qt::Alignment a = block.blockFormat().alignment() & Qt::AlignHorizontal_Mask;
    out += (a & Qt::AlignHCenter) ? "center|" : (a & Qt::AlignRight) ? "right|" : (a & Qt::AlignJustify) ? "both|" : "left|";
    std::string last, text;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextCharFormat format = it.fragment().charFormat();
      // A fragment's format holds only what was set on it; the rest, such as the family, is filled
      // in from the document's default font.
      const QFont font = format.font().resolve(document.defaultFont());
      std::string color = "-";
      // A colour is named only where the run sets one, since the script also prints "-" for a run
      // without w:color. Pure red goes from "#ff0000" to "FF0000".
      if (format.hasProperty(QTextFormat::ForegroundBrush))
        color = format.foreground().color().name().mid(1).toUpper().toStdString();
      // Sizes are in half-points, as in w:sz, so 10.5 points becomes 21.
      const std::string look = "[" + font.families().value(0, font.family()).toStdString() + ";" +
                               std::to_string(std::lround(font.pointSizeF() * 2)) + ";" + (font.bold() ? "1" : "0") +
                               (font.italic() ? "1" : "0") + (font.underline() ? "1" : "0") +
                               (font.strikeOut() ? "1" : "0") + ";" + color + "]";
      // Fragments are gathered while their look stays the same and written out when it changes,
      // because the two sides may split equal-looking text at different places. The first fragment
      // has nothing pending to write.
      if (look != last && !text.empty()) {
        out += last + text;
        text.clear();
      }
      last = look;
      text += it.fragment().text().toStdString();
    }
    // The last group has no change of look after it to write it out. An empty block leaves just
    // its alignment.
    if (!text.empty()) out += last + text;
    out += "\n";
  }
  return out;
}

}  // namespace

TEST(RichTextEmbeddingInterop, WordProcessorReadsTheTextBoxWithTheSameTextAndFormatting) {
  const fs::path dir = fs::temp_directory_path() / ("zandrel-richtext-embedding-" + std::to_string(getpid()));
  // Clears what an earlier run with the same process id may have left.
  fs::remove_all(dir);
  fs::create_directories(dir / "rtf");
  std::ofstream(dir / "summary.py") << kDocxSummary;
  const std::vector<richtext::Case> cases = richtext::FormattingCases();
  std::string files;
  for (const richtext::Case& c : cases) {
    TQuickRep report;
    TQRCustomBand& title = report.AddBand("Title", rbTitle);
    title.Size.Height = 600;
    auto& rich = title.Add<TzrCustomRichText>("Rich");
    // AutoStretch stays off, so a case's text has to fit this height or its end would be cut and
    // missing from the text box.
    rich.SetBounds(0, 0, 1800, 500);
    rich.SetFont(TFont("Liberation Sans", 12));
    richtext::Fill(rich.Editor().Document(), c.Paragraphs);
    TzrRTFExportSettings settings;
    settings.SetShowSetupDialog(false);
    settings.SetRichTextEncodingType(rtRichTextAsRichText);
    const std::string file = (dir / "rtf" / (std::string(c.Name) + ".rtf")).string();
    TzrRTFExportFilter filter(file, settings);
    report.ExportToFilter(filter);
    ASSERT_TRUE(fs::exists(file)) << c.Name;
    // The case name serves as file name and stands inside single quotes on the command line, so it
    // must not hold a quote or a slash.
    files += " '" + file + "'";
  }
  // One start of the office program converts all the files. Its own profile folder keeps it apart
  // from an instance already running and from the user's settings. Its output is discarded, so a
  // failed conversion shows as a missing .docx below.
  Shell("soffice -env:UserInstallation=file://" + dir.string() + "/profile --headless --norestore --convert-to docx --outdir " +
      (dir / "docx").string() + files + " >/dev/null 2>&1");
  for (const richtext::Case& c : cases) {
    SCOPED_TRACE(c.Name);
    QTextDocument document;
    // The same family as the control's font, for runs that name none.
    document.setDefaultFont(QFont("Liberation Sans"));
    richtext::Fill(document, c.Paragraphs);
    const fs::path docx = dir / "docx" / (std::string(c.Name) + ".docx");
    ASSERT_TRUE(fs::exists(docx));
    EXPECT_EQ(Shell("python3 '" + (dir / "summary.py").string() + "' '" + docx.string() + "'"), Expected(document));
  }
  // Not reached when an ASSERT above fails, as that returns from the test; the files then stay in
  // the folder.
  fs::remove_all(dir);
}
