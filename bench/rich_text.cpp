// SPDX-License-Identifier: MIT
// The rich-text control's costs: laying a long formatted text out page by page (the stretch
// loop measures again after every 10 report units of growth), the RTF of each printed part,
// and whole exports of a report whose rich text runs over many pages. Each figure is the best of
// several runs (five by default).
#include <QGuiApplication>
#include <QTextCursor>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/BenchCommon.h"
#include "controls/RichTextControls.h"
#include "platform/RichTextWriter.h"
#include "reportengine/QuickRep.h"

using namespace zandrel;

namespace {

// Paragraphs of mixed runs: plain, bold, italic and coloured words.
void FillNotes(QTextDocument& document, int paragraphs) {
  QTextCursor cursor(&document);
  for (int p = 0; p < paragraphs; ++p) {
    if (p) cursor.insertBlock();
    for (int w = 0; w < 60; ++w) {
      QTextCharFormat format;
      format.setFontPointSize(10);
      format.setFontWeight(w % 7 == 0 ? QFont::Bold : QFont::Normal);
      format.setFontItalic(w % 11 == 0);
      if (w % 13 == 0) format.setForeground(QColor(192, 0, 0));
      cursor.insertText(QString("word%1 ").arg(w), format);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  int runs = 5;
  TCommandSyntax syntax;
  syntax.Program = "bench_rich_text";
  syntax.Usage = {"[--runs N]"};
  syntax.Description =
      "Times the rich-text control laying out about 25 pages of formatted notes page by page,\n"
      "the stretch loop's measures, the RTF of the whole text and a report's layout pass.\n";
  syntax.Groups = {{"", {{"--runs", "", "N", "runs of each measure, the best kept (default 5)", TakeCount("--runs", runs)}}, 17}};
  ReadBenchArguments(syntax, argc, argv);
  QGuiApplication app(argc, argv);
  const int paragraphs = 400;  // about 25 pages of notes

  TzrRichEdit editor;
  editor.SetFont(TFont("Arial", 10));
  FillNotes(editor.Document(), paragraphs);
  const int length = editor.TextLength();

  // A page at a time, as the control prints: 18 cm wide, 25 cm high at 96 pixels per inch.
  int pages = 0;
  const double layout = BestSeconds(runs, [&] {
    pages = 0;
    for (int from = 0; from < length; ++pages) {
      TzrRichEdit::TFormatRange range;
      range.From = from;
      range.Target = {0, 0, 10205, 14173};
      range.AtLeastOneLine = true;
      from = editor.FormatRange(range);
    }
  });

  // The stretch loop: one measure per 10 report units over a page (about 250 measures).
  int measures = 0;
  const double stretch = BestSeconds(runs, [&] {
    measures = 0;
    for (int bottom = 567; bottom <= 14173; bottom += 57, ++measures) {
      TzrRichEdit::TFormatRange range;
      range.Target = {0, 0, 10205, bottom};
      editor.FormatRange(range);
    }
  });

  std::string rtf;
  const double write = BestSeconds(runs, [&] { rtf = WriteRichText(editor.Document()); });

  // A whole pass of a report with the notes on a stretching control, as the preview runs it.
  TQuickRep report;
  TQRCustomBand& title = report.AddBand("Title", rbTitle);
  title.Size.Height = 600;
  auto& notes = title.Add<TzrCustomRichText>("Notes");
  notes.SetBounds(0, 0, 1800, 500);
  notes.AutoStretch = true;
  FillNotes(notes.Editor().Document(), paragraphs);
  int reportPages = 0;
  const double pass = BestSeconds(runs, [&] { reportPages = report.Prepare(); });

  std::printf("rich text: %d characters in %d paragraphs, best of %d runs\n", length, paragraphs, runs);
  std::printf("  laid out page by page:   %d pages in %.3f s (%.2f ms a page)\n", pages, layout,
              1000 * layout / std::max(1, pages));
  std::printf("  stretch measures:        %d in %.3f s (%.3f ms each, layout kept)\n", measures, stretch,
              1000 * stretch / measures);
  std::printf("  RTF of the whole text:   %zu bytes in %.3f s\n", rtf.size(), write);
  std::printf("  layout pass of a report: %d pages in %.3f s\n", reportPages, pass);
  return 0;
}
