// SPDX-License-Identifier: MIT
// The showcase's rich-text page: the policy notes (formatted paragraphs written into the
// control's editor) and the policy's data-aware fields beside them.
#include "app/Showcase_RichText.h"

#include <QTextCursor>

#include "app/Showcase_Report.h"
#include "controls/RichTextControls.h"

namespace zandrel {

namespace {

// Fills the free part of the summary band with a rich-text control and four captioned policy
// fields. AddShowcaseRichText takes its room from ShowcaseFreeArea, lets WriteNotes compose the
// text through Write and NewParagraph on a single cursor, and binds the field texts to a data set
// of its own. It returns that data set, which the caller must keep until the report has been
// prepared. RichTextEncodingNamed is separate and just maps a name to an export encoding.
constexpr double kMm = 10;  // report units per millimetre

// Callers name only what differs from plain 10 point text. Designated initialisers must follow the
// order of the members, so moving a field here breaks calls such as {.bold = true, .color = navy,
// .points = 14}.
struct Look {
  bool bold = false, italic = false, underline = false, strike = false;
  QColor color{};  // invalid: the control's font colour
  double points = 10;
  const char* family = nullptr;  // null: the control's font
};

// The format is built afresh for each run, so bold or a colour does not carry over from the run
// before. Colour and family are left unset when not given, and the text falls back to the
// control's own. The cursor ends up behind the inserted text, ready for the next run.
void Write(QTextCursor& cursor, const char* utf8, const Look& look = {}) {
  QTextCharFormat format;
  format.setFontPointSize(look.points);
  format.setFontWeight(look.bold ? QFont::Bold : QFont::Normal);
  format.setFontItalic(look.italic);
  format.setFontUnderline(look.underline);
  format.setFontStrikeOut(look.strike);
  if (look.color.isValid()) format.setForeground(look.color);
  if (look.family) format.setFontFamilies({QString::fromUtf8(look.family)});
  cursor.insertText(QString::fromUtf8(utf8), format);
}

void NewParagraph(QTextCursor& cursor, Qt::Alignment alignment) {
  QTextBlockFormat format;
  format.setAlignment(alignment);
  cursor.insertBlock(format);
}

// Long enough that the part below the page's end continues on the next page.
void WriteNotes(TzrRichEdit& editor) {
  QTextDocument& document = editor.Document();
  // A cleared document still holds one empty paragraph. The heading formats that one with
  // setBlockFormat; NewParagraph would start a second and leave a blank line on top.
  document.clear();
  QTextCursor cursor(&document);
  const QColor navy(0, 0, 128), red(192, 0, 0), green(0, 128, 0);
  QTextBlockFormat heading;
  heading.setAlignment(Qt::AlignHCenter);
  cursor.setBlockFormat(heading);
  Write(cursor, "Policy notes", {.bold = true, .color = navy, .points = 14});

  NewParagraph(cursor, Qt::AlignJustify);
  Write(cursor, "These notes are one rich-text control. Its text keeps its own formatting: ");
  Write(cursor, "bold", {.bold = true});
  Write(cursor, ", ");
  Write(cursor, "italic", {.italic = true});
  Write(cursor, ", ");
  Write(cursor, "underlined", {.underline = true});
  Write(cursor, ", ");
  Write(cursor, "struck out", {.strike = true});
  Write(cursor, ", ");
  Write(cursor, "red", {.color = red});
  Write(cursor, " and ");
  Write(cursor, "green", {.color = green});
  Write(cursor, " words, ");
  Write(cursor, "a serif face", {.family = "Times New Roman"});
  Write(cursor, ", ");
  Write(cursor, "a typewriter face", {.family = "Courier New"});
  Write(cursor, " and sizes from ");
  Write(cursor, "eight", {.points = 8});
  Write(cursor, " to ");
  Write(cursor, "sixteen points", {.points = 16});
  Write(cursor, ". The paragraph is justified, so its lines end flush on both sides where the "
                "word processor or viewer supports it.");

  NewParagraph(cursor, Qt::AlignRight);
  Write(cursor, "This paragraph is aligned to the right.", {.italic = true});
  NewParagraph(cursor, Qt::AlignHCenter);
  Write(cursor, "Names from other alphabets: Příliš žluťoučký kůň, Анна Петрова, Ελένη Παπαδοπούλου.");

  const char* clauses[] = {
      "Cover. The policy covers the buildings and contents at the insured address against fire, "
      "lightning, explosion, storm, flood and theft, up to the sums insured shown in the schedule.",
      "Excess. The first amount of every claim, as shown in the schedule, is borne by the insured; "
      "claims arising from one event count as one claim.",
      "Premium. The premium is due monthly in advance by debit order; cover lapses when two "
      "consecutive premiums remain unpaid, after written notice to the insured.",
      "Claims. Every claim must be reported to the broker within thirty days of the event, with "
      "the police case number where a crime is involved and with proof of ownership.",
      "Renewal. The policy renews every year on its anniversary; the insurer may change the premium "
      "or the terms with thirty-one days' written notice before the renewal date.",
      "Cancellation. Either party may cancel the policy with thirty-one days' written notice; "
      "premium paid for the period after cancellation is refunded.",
      "Disclosure. The insured must tell the broker of every change that affects the risk, such as "
      "alterations to the buildings, a change of use or the premises left unoccupied.",
      "Complaints. A complaint goes first to the broker's office, then to the insurer's complaints "
      "department, and finally to the ombudsman for short-term insurance.",
  };
  // Raised before use, so the clauses are numbered 1 to 8. The number is typed as bold text, not
  // made with a list format, and so is part of the paragraph's characters.
  int number = 0;
  for (const char* clause : clauses) {
    NewParagraph(cursor, Qt::AlignLeft);
    const std::string heading = std::to_string(++number) + ". ";
    Write(cursor, heading.c_str(), {.bold = true, .color = navy});
    Write(cursor, clause);
  }
  NewParagraph(cursor, Qt::AlignLeft);
  Write(cursor, "End of the policy notes.", {.bold = true, .italic = true});
}

}  // namespace

// The texts hold plain pointers to the data set. Returning the struct moves the unique_ptr but not
// the data set itself, so those pointers stay good as long as the caller keeps the result.
TShowcaseRichText AddShowcaseRichText(TShowcase_Report& form) {
  TShowcaseRichText page;
  page.Policy = std::make_unique<TMemDataSet>(std::vector<TMemDataSet::FieldDef>{
      {"Holder", ftString, 40}, {"Policy", ftString, 20}, {"Insurer", ftString, 40}, {"Premium", ftCurrency, 0}});
  page.Policy->AppendRow({"Zuzana Černá", "HB-2026-00417", "Fenwick Mutual", "842.50"});
  // The report runs over the form's Data, not over this set, so it is opened here once its row is
  // in.
  page.Policy->Open();

  TQRCustomBand& band = form.SummaryBand;
  const TShowcaseArea area = ShowcaseFreeArea();
  TFont section("Arial", 12, fsBold);
  section.SetColor(clNavy);
  AddShowcaseLabel(band, "RichTextTitle", "Rich text", area.Left, area.Top, 100 * kMm, section);

  TzrCustomRichText& notes = band.Add<TzrCustomRichText>("PolicyNotes");
  // From 890 units, under the title, 740 high: the box ends at 1630, inside the free area that
  // ends at 1650. AutoStretch below lets longer text grow past that.
  notes.SetBounds(area.Left, area.Top + 9 * kMm, 185 * kMm, area.Height - 11 * kMm);
  notes.SetFont(TFont("Arial", 10));
  notes.SetColor(clWhite);
  notes.AutoStretch = true;
  notes.Frame.DrawTop = notes.Frame.DrawBottom = notes.Frame.DrawLeft = notes.Frame.DrawRight = true;
  notes.Frame.Color = clGray;
  WriteNotes(notes.Editor());
  page.Notes = &notes;

  // The policy's fields, each a data-aware text that the export takes as one control.
  const TFont caption("Arial", 9);
  TFont value("Arial", 10, fsBold);
  struct Field {
    const char* name;
    const char* caption;
    const char* field;
  };
  const Field fields[] = {{"PolicyHolder", "Policy holder", "Holder"},
                          {"PolicyNumber", "Policy", "Policy"},
                          {"PolicyInsurer", "Insurer", "Insurer"},
                          {"PolicyPremium", "Monthly premium", "Premium"}};
  // The notes are 185 mm wide, so this leaves a gap of 7 mm, and 192 + 85 = 277 mm reaches the
  // right edge.
  const double left = area.Left + 192 * kMm;
  double top = area.Top + 9 * kMm;
  for (const Field& f : fields) {
    AddShowcaseLabel(band, (std::string(f.name) + "Caption").c_str(), f.caption, left, top, 85 * kMm, caption);
    TzrDBText& text = band.Add<TzrDBText>(f.name);
    text.DataSet = page.Policy.get();
    text.DataField = f.field;
    // The value starts 5 mm under its caption and is 6 mm high, which leaves 3 mm before the next
    // pair, 14 mm further down. The fourth value ends at 1420 units, well inside the area.
    text.Size = {left, top + 5 * kMm, 85 * kMm, 6 * kMm};
    text.Font = value;
    text.Transparent = true;
    text.WordWrap = false;
    top += 14 * kMm;
  }
  return page;
}

// The match is exact, so "RTF" or an empty name gives nullopt and the caller decides how to report
// it.
std::optional<TzrRichTextEncodingType> RichTextEncodingNamed(const std::string& name) {
  if (name == "image") return rtImage;
  if (name == "plain") return rtPlainText;
  if (name == "rtf") return rtRichTextAsRichText;
  return std::nullopt;
}

}  // namespace zandrel
