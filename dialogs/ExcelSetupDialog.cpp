// SPDX-License-Identifier: MIT
#include "dialogs/ExcelSetupDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <charconv>
#include <climits>
#include <cstdio>
#include <optional>

#include "dialogs/DialogConstants.h"
#include "export/excel/ExcelExport.h"
#include "platform/Services.h"

namespace zandrel {

namespace {

// Shortest form that reads back as the same value ("8.43", "12.7").
QString ShortestFloat(double value) {
  // The shortest round-trip form of a double takes at most 24 characters, so 64 is ample and the
  // error code needs no check. to_chars writes no terminating zero, which is why the length comes
  // from result.ptr. It also ignores the locale: the decimal sign is a point, as Parse expects
  // when OK reads the entry back.
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return QString::fromLatin1(buffer, result.ptr - buffer);
}

// Accepts the text only when from_chars consumes all of it. "12x" or, for an int, "2.5" stops
// early and gives nothing, as do empty text, a leading space or plus sign, and a number too large
// for T.
template <typename T>
std::optional<T> Parse(const QString& text) {
  const std::string bytes = text.toStdString();
  T value{};
  const auto [end, error] = std::from_chars(bytes.data(), bytes.data() + bytes.size(), value);
  if (bytes.empty() || error != std::errc() || end != bytes.data() + bytes.size()) return std::nullopt;
  return value;
}

// The value of an entry within its bounds; otherwise the range message, the focus on the edit
// and nothing.
template <typename T>
std::optional<T> CheckedEntry(QLineEdit* edit, const char* name, int low, int high) {
  const std::optional<T> value = Parse<T>(edit->text());
  // Both bounds are allowed values, so -1 and 256 pass for the column spacing. The value is tested
  // first because text that is no number takes the same path as one out of range.
  if (value && *value >= low && *value <= high) return value;
  char message[160];
  std::snprintf(message, sizeof message, dlg::SMustBeBetween, name, low, high);
  MessageDlg(message, mtError, mbOK);
  edit->setFocus();
  return std::nullopt;
}

// Labels start empty unless a text is given; ApplyCaptions sets the visible words of this dialog's
// labels later.
QLabel* NewLabel(QWidget* parent, const char* name, const char* text = nullptr) {
  auto* label = Named(new QLabel(parent), name);
  if (text) label->setText(text);
  return label;
}

}  // namespace

// While a base constructor runs, virtual calls do not reach this class, so this level calls Build
// and FormCreate itself. Build goes first, so that the controls exist before the lists and
// captions are worked on.
TzrExcelDlg::TzrExcelDlg(QWidget* parent) : TzrDocumentDlg(parent, TDeferCreate{}) {
  Build();
  FormCreate();
}

// Creates this level's two tabs without captions. Each widget gets a Qt parent, which deletes it,
// so the member pointers own nothing.
void TzrExcelDlg::Build() {
  tsFormatting = AddTab("tsFormatting");
  QWidget* sheet = tsFormatting->Content();
  auto* spacing = new QGridLayout;
  edColumnSpacing = Named(new QLineEdit(sheet), "edColumnSpacing");
  edRowSpacing = Named(new QLineEdit(sheet), "edRowSpacing");
  lblColumnSpacing = NewLabel(sheet, "lblColumnSpacing");
  lblColumns = NewLabel(sheet, "lblColumns");
  lblRowSpacing = NewLabel(sheet, "lblRowSpacing");
  lblRows = NewLabel(sheet, "lblRows");
  gbDefaultGridDimensions = Named(new QGroupBox(sheet), "gbDefaultGridDimensions");
  auto* grid = new QGridLayout(gbDefaultGridDimensions);
  edGridDimWidth = Named(new QLineEdit(gbDefaultGridDimensions), "edGridDimWidth");
  edGridDimHeight = Named(new QLineEdit(gbDefaultGridDimensions), "edGridDimHeight");
  lblGridDimWidth = NewLabel(gbDefaultGridDimensions, "lblGridDimWidth");
  lblChars = NewLabel(gbDefaultGridDimensions, "lblChars");
  lblGridDimHeight = NewLabel(gbDefaultGridDimensions, "lblGridDimHeight");
  lblPoints = NewLabel(gbDefaultGridDimensions, "lblPoints");
  // One entry per edit: its grid position, its label and unit, and the keys it takes. The spacings
  // use a different key set from the sizes because they may be -1, while the sizes start at 0 and
  // may have decimals. The ranges themselves are checked in btnOKClick.
  const struct {
    QGridLayout* layout;
    int row;
    QLabel* label;
    QLineEdit* edit;
    QLabel* unit;
    const char* keys;
  } rows[] = {{spacing, 0, lblColumnSpacing, edColumnSpacing, lblColumns, dlg::kPageListKeys},
              {spacing, 1, lblRowSpacing, edRowSpacing, lblRows, dlg::kPageListKeys},
              {grid, 0, lblGridDimWidth, edGridDimWidth, lblChars, dlg::kDecimalKeys},
              {grid, 1, lblGridDimHeight, edGridDimHeight, lblPoints, dlg::kDecimalKeys}};
  for (const auto& row : rows) {
    // setValidator does not take ownership, so the edit is also made the filter's parent and
    // deletes it.
    row.edit->setValidator(new TzrKeyFilter(row.keys, row.edit));
    row.edit->setMaximumWidth(80);
    row.label->setBuddy(row.edit);
    row.layout->addWidget(row.label, row.row, 0);
    row.layout->addWidget(row.edit, row.row, 1);
    row.layout->addWidget(row.unit, row.row, 2);
    // The unit column takes the spare width, which keeps label, edit and unit together at the
    // left.
    row.layout->setColumnStretch(2, 1);
  }
  tsFormatting->Layout()->addLayout(spacing);
  tsFormatting->Layout()->addWidget(gbDefaultGridDimensions);
  tsFormatting->Layout()->addStretch(1);

  tsAdvanced = AddTab("tsAdvanced");
  // From here on sheet is the Advanced page, so the widgets below get that parent.
  sheet = tsAdvanced->Content();
  chkContinuousMode = Named(new QCheckBox(sheet), "chkContinuousMode");
  tsAdvanced->Layout()->addWidget(chkContinuousMode);
  auto* pages = new QHBoxLayout;
  edPagePerWorkSheet = Named(new QLineEdit(sheet), "edPagePerWorkSheet");
  edPagePerWorkSheet->setValidator(new TzrKeyFilter(dlg::kDigitKeys, edPagePerWorkSheet));
  // Ten digits are enough for INT_MAX (2147483647) but also allow larger numbers, which btnOKClick
  // caps.
  edPagePerWorkSheet->setMaxLength(10);
  edPagePerWorkSheet->setMaximumWidth(80);
  lblPagePerWorkSheet = NewLabel(sheet, "lblPagePerWorkSheet");
  lblPagePerWorkSheet->setBuddy(edPagePerWorkSheet);
  pages->addWidget(lblPagePerWorkSheet);
  pages->addWidget(edPagePerWorkSheet);
  pages->addStretch(1);
  tsAdvanced->Layout()->addLayout(pages);
  chkSetPageMargins = Named(new QCheckBox(sheet), "chkSetPageMargins");
  chkAllTextInGeneralFormat = Named(new QCheckBox(sheet), "chkAllTextInGeneralFormat");
  chkPrintGridLines = Named(new QCheckBox(sheet), "chkPrintGridLines");
  chkSetPageBreaks = Named(new QCheckBox(sheet), "chkSetPageBreaks");
  for (QCheckBox* box : {chkSetPageMargins, chkAllTextInGeneralFormat, chkPrintGridLines, chkSetPageBreaks})
    tsAdvanced->Layout()->addWidget(box);
  tsAdvanced->Layout()->addStretch(1);

  // Worksheets have no hyperlinks, page colour or document properties here.
  for (QWidget* unused : std::initializer_list<QWidget*>{chkActiveHyperlinks, lblBackgroundColor, shpBackgroundColor,
                                                         gbDocInfo})
    unused->hide();
  // toggled fires only when the state changes, so FormShow also calls the slot directly for the
  // initial state.
  connect(chkContinuousMode, &QCheckBox::toggled, this, &TzrExcelDlg::chkContinuousModeClick);
}

// The inherited FormCreate has to fill the lists first, as this level only removes entries and
// adds Metafile.
void TzrExcelDlg::FormCreate() {
  TzrDocumentDlg::FormCreate();
  // The loop relies on the positions from dtTopLeft to dtBottomRight being consecutive enum
  // values, with the tiled one outside them.
  for (int type = int(dtTopLeft); type <= int(dtBottomRight); ++type) RemoveObject(cbBackgroundDisplayType, type);
  RemoveObject(cbExportImageFormat, int(ifGIF));
  RemoveObject(cbExportImageFormat, int(ifJPG));
  // The caption is looked up by enum value, so SImageFormats must stay in the order of the image
  // format enum.
  AddItem(cbExportImageFormat, dlg::SImageFormats[int(ifMetafile)], int(ifMetafile));
  RemoveObject(cbRichTextEncodingType, int(rtRichTextAsRichText));
}

void TzrExcelDlg::ApplyCaptions() {
  TzrDocumentDlg::ApplyCaptions();
  setWindowTitle(dlg::SExcelExportSetup);
  // The tab is found through its page, so the caption stays right if tabs are added or reordered.
  pcExport->setTabText(pcExport->indexOf(tsFormatting), dlg::SFormatting);
  lblColumnSpacing->setText(dlg::SColumnSpacing);
  lblColumns->setText(dlg::SColumns);
  lblRowSpacing->setText(dlg::SRowSpacing);
  lblRows->setText(dlg::SRows);
  gbDefaultGridDimensions->setTitle(dlg::SDefaultGridDimensions);
  lblGridDimWidth->setText(dlg::SWidth);
  lblChars->setText(dlg::SChars);
  lblGridDimHeight->setText(dlg::SHeight);
  lblPoints->setText(dlg::SPoints);
  pcExport->setTabText(pcExport->indexOf(tsAdvanced), dlg::SAdvanced);
  chkContinuousMode->setText(dlg::SContinuousMode);
  lblPagePerWorkSheet->setText(dlg::SPagesPerWorksheet);
  chkSetPageMargins->setText(dlg::SSetPageMargins);
  chkAllTextInGeneralFormat->setText(dlg::SAllTextInGeneralFormat);
  chkPrintGridLines->setText(dlg::SPrintGridLines);
  chkSetPageBreaks->setText(dlg::SSetPageBreaks);
  // Runs after the texts are set, since the width is taken from each box's current caption.
  for (QCheckBox* box :
       {chkContinuousMode, chkSetPageMargins, chkAllTextInGeneralFormat, chkPrintGridLines, chkSetPageBreaks})
    WidenToCaption(box, box->text());
}

// Null when there are no filter settings or they are of another kind. FormShow and btnOKClick then
// do only the inherited work.
TzrExcelExportSettings* TzrExcelDlg::ExcelSettings() const {
  return dynamic_cast<TzrExcelExportSettings*>(FilterSettings());
}

void TzrExcelDlg::FormShow() {
  TzrExcelExportSettings* settings = ExcelSettings();
  if (!settings) return TzrDocumentDlg::FormShow();
  SetBackgroundPicture(settings->BackgroundImage());
  SelectObject(cbBackgroundDisplayType, int(settings->BackgroundImageDisplayType()));
  const TzrExcelFormatting& formatting = settings->Formatting();
  edColumnSpacing->setText(QString::number(formatting.ColumnSpacing()));
  edRowSpacing->setText(QString::number(formatting.RowSpacing()));
  edGridDimWidth->setText(ShortestFloat(formatting.DefaultGridDimension().Width()));
  edGridDimHeight->setText(ShortestFloat(formatting.DefaultGridDimension().Height()));
  const TzrExcelPreferences& preferences = settings->Preferences();
  edPagePerWorkSheet->setText(QString::number(preferences.PagesPerWorksheet()));
  chkContinuousMode->setChecked(preferences.ContinuousMode());
  // Needed even after setChecked: if the box already had that state no signal came, and the page
  // count would keep its old enabled state.
  chkContinuousModeClick();
  chkSetPageMargins->setChecked(preferences.SetPageMargins());
  chkAllTextInGeneralFormat->setChecked(preferences.AllTextInGeneralFormat());
  chkPrintGridLines->setChecked(preferences.PrintGridLines());
  chkSetPageBreaks->setChecked(preferences.SetPageBreaks());
  TzrDocumentDlg::FormShow();
  // Must follow the inherited FormShow, which shows the image format from the settings and would
  // replace this choice.
  SelectObject(cbExportImageFormat, int(ifBMP));
}

// Stores this level's values first and the inherited ones last, so each early return also skips
// TzrDocumentDlg::btnOKClick. With 4 columns and 70000 rows, the picture and the 4 are stored, the
// row spacing keeps its old value, and no document option is written.
void TzrExcelDlg::btnOKClick() {
  TzrExcelExportSettings* settings = ExcelSettings();
  if (!settings) return TzrDocumentDlg::btnOKClick();
  settings->SetBackgroundImage(BackgroundPicture());
  // With nothing selected in the list, the settings keep their display type.
  if (const auto type = SelectedObject(cbBackgroundDisplayType))
    settings->SetBackgroundImageDisplayType(TzrBackgroundDisplayType(*type));
  TzrExcelFormatting& formatting = settings->Formatting();
  const auto columns = CheckedEntry<int>(edColumnSpacing, dlg::SColumnSpacingName, -1, 256);
  if (!columns) return;
  // The check to -1..256 makes the narrowing lossless. The row spacing may reach 65536, beyond 16
  // bits, and is passed as an int.
  formatting.SetColumnSpacing(int16_t(*columns));
  const auto rows = CheckedEntry<int>(edRowSpacing, dlg::SRowSpacingName, -1, 65536);
  if (!rows) return;
  formatting.SetRowSpacing(*rows);
  const auto width = CheckedEntry<double>(edGridDimWidth, dlg::SGridWidthName, 0, 256);
  if (!width) return;
  formatting.DefaultGridDimension().SetWidth(*width);
  const auto height = CheckedEntry<double>(edGridDimHeight, dlg::SGridHeightName, 0, 409);
  if (!height) return;
  formatting.DefaultGridDimension().SetHeight(*height);
  TzrExcelPreferences& preferences = settings->Preferences();
  preferences.SetContinuousMode(chkContinuousMode->isChecked());
  if (preferences.ContinuousMode()) {
    // The count is not read in continuous mode (its edit is disabled); the setter stores 0.
    preferences.SetPagesPerWorksheet(0);
  } else {
    // No usable number ends the OK here, with the spacings, the sizes and the continuous mode
    // already stored.
    const auto pages = EditNumber(edPagePerWorkSheet, lblPagePerWorkSheet->text());
    if (!pages) return;
    // Compared as long long before the cast, so 9999999999 becomes 2147483647 instead of
    // overflowing.
    preferences.SetPagesPerWorksheet(int(std::min<long long>(*pages, INT_MAX)));
  }
  preferences.SetSetPageMargins(chkSetPageMargins->isChecked());
  preferences.SetSetPageBreaks(chkSetPageBreaks->isChecked());
  preferences.SetAllTextInGeneralFormat(chkAllTextInGeneralFormat->isChecked());
  preferences.SetPrintGridLines(chkPrintGridLines->isChecked());
  TzrDocumentDlg::btnOKClick();
}

// Serves both the toggled signal and FormShow. Only the enabled state and colour change; the typed
// count stays in the edit and is usable again when continuous mode is switched off.
void TzrExcelDlg::chkContinuousModeClick() {
  const bool perWorksheet = !chkContinuousMode->isChecked();
  lblPagePerWorkSheet->setEnabled(perWorksheet);
  edPagePerWorkSheet->setEnabled(perWorksheet);
  SetEditColor(edPagePerWorkSheet, perWorksheet);
}

}  // namespace zandrel
