// SPDX-License-Identifier: MIT
// The Excel settings, component and filter: the job's life cycle, the page layout on the grid
// and the hand-over to the workbook records and the compound file.
#include "export/excel/ExcelExport.h"

#include <algorithm>
#include <cmath>


#include "export/excel/ExcelOleStream.h"
#include "export/excel/ExcelRecords.h"
#include "export/excel/ExcelDrawing.h"
#include "export/excel/XlsxExport.h"
#include "export/ExportImages.h"
#include "platform/CodePage.h"
#include "platform/RichTextReader.h"
#include "platform/Services.h"
#include "platform/TextMetrics.h"

namespace zandrel {

const char* const SExcelImageFormatError = "The Excel export supports only  BMP and Metafile image formats";
const char* const SExcelDisplayTypeError = "The Excel export supports only Tile display type";

namespace {

constexpr const char* kFilterClassName = "TzrExcelExportFilter";

void ShowSettingError(const std::string& text) { MessageDlg(text, mtError, mbOK); }

std::string RangeError(int low, int high) {
  return "Value must be between " + std::to_string(low) + " and " + std::to_string(high);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Settings

void TzrExcelGridDimension::SetHeight(double value) {
  // Written so that a value that is not a number fails the test too.
  if (!(value >= 0 && value <= 409)) return ShowSettingError(RangeError(0, 409));
  height_ = value;
}

void TzrExcelGridDimension::SetWidth(double value) {
  if (!(value >= 0 && value <= 256)) return ShowSettingError(RangeError(0, 256));
  width_ = value;
}

TzrExcelExportSettings::TzrExcelExportSettings()
    : TzrDocumentExportSettings(ExcelExportFilterClass()),
      formatting_(std::make_unique<TzrExcelFormatting>()) {
  TzrExportFilterSettings::SetBackgroundImageDisplayType(dtTile);
  SetIncludedItems({ikText, ikRichText});
  TzrDocumentExportSettings::SetExportImageFormat(ifBMP);
  SetRichTextEncodingType(rtPlainText);
  ReplacePreferences(std::make_unique<TzrExcelPreferences>());
  // Workbooks of today take the same settings.
  AddFilterClass(XlsxExportFilterClass());
}

TzrExcelExportSettings::~TzrExcelExportSettings() = default;

void TzrExcelExportSettings::SetBackgroundImageDisplayType(TzrBackgroundDisplayType value) {
  if (value != dtTile) return ShowSettingError(SExcelDisplayTypeError);
  TzrExportFilterSettings::SetBackgroundImageDisplayType(value);
}

void TzrExcelExportSettings::SetExportImageFormat(TzrExportImageFormat value) {
  if (value != ifBMP && value != ifMetafile) return ShowSettingError(SExcelImageFormatError);
  TzrDocumentExportSettings::SetExportImageFormat(value);
}

TQRExportFilterClass ExcelExportFilterClass() {
  return {kFilterClassName, [](const std::string& fileName) -> std::unique_ptr<TQRExportFilter> {
            return std::make_unique<TzrExcelExportFilter>(fileName, ExcelExportSettings());
          }};
}

TzrExcelExportSettings& ExcelExportSettings() {
  static const std::unique_ptr<TzrExcelExportSettings> settings =
      std::make_unique<TzrExcelExportSettings>();
  return *settings;
}

// ---------------------------------------------------------------------------------------------
// The filter

TzrExcelExportFilter::TzrExcelExportFilter(const std::string& fileName, TzrExcelExportSettings& settings)
    : TzrExcelSheetFilter(fileName, settings, excel::kMaxRow, excel::kMaxColumn) {}

TzrExcelExportFilter::~TzrExcelExportFilter() = default;

void TzrExcelExportFilter::StartWorkbook() {
  workbook_ = std::make_unique<TzrExcelWorkbook>(AnsiCodePage());
  workbook_->RegisterFont(JobFont());
}

void TzrExcelExportFilter::PlaceDrawingItem(const TzrBox& box, TColor fillColor, TColor lineColor) {
  ++objectCount_;
  const int fill = workbook_->RegisterColor(fillColor);
  const int line = workbook_->RegisterColor(lineColor);
  const int white = workbook_->RegisterColor(clWhite);
  TzrExcelDrawing& d = *drawing_;
  d.ObjectId = uint32_t(objectCount_);
  // Page rows: WritePageObjects moves them to the worksheet's rows once the cells are placed.
  d.SheetRowBase = 0;
  d.LastRow = Grid().PageLastRow;
  d.Output = &pageObjects_;
  d.Box = box;
  d.RowHeights = &Grid().RowHeights;
  d.ColumnPitch = ColumnPitch();
  d.RowPitch = Grid().Geometry().RowPitch;
  d.Rows = PageRows();
  // Colours past the 56 palette entries take the nearest entry, as the fonts' colours do.
  d.FillColor = workbook_->ColorIndex(fill) - excel::kFirstPaletteIndex;
  d.PenColor = workbook_->ColorIndex(line) - excel::kFirstPaletteIndex;
  d.White = workbook_->ColorIndex(white) - excel::kFirstPaletteIndex;
}

std::string TzrExcelExportFilter::WriteImage(TzrImageItem& item, TGraphic* graphic, int, const TzrBox&) {
  if (!drawing_ || !workbook_ || !Included(ikImage) || !graphic || graphic->Empty()) return {};
  PlaceDrawingItem(item.Box, clWhite, clBlack);
  if (dynamic_cast<TBitmap*>(graphic) && Settings().ExportImageFormat() == ifBMP) {
    const std::unique_ptr<TBitmap> bitmap = ImageToBitmap(*this, item);
    drawing_->WritePicture(graphic, bitmap.get(), false, nullptr);
  } else {
    const std::unique_ptr<TMetafile> metafile = ImageToMetafile(*this, item);
    drawing_->WritePicture(graphic, nullptr, false, metafile.get());
  }
  Grid().CoverRow(drawing_->LastRow);
  return {};
}

std::string TzrExcelExportFilter::WriteShape(TzrShapeItem& item, const TPen&, const TBrush& brush) {
  // A text control's background would float over its own cell and hide the text; the cell is
  // the text's box here.
  if (!drawing_ || !workbook_ || item.IsTextBackground) return {};
  const TzrBox box = ConvertBox(item.Box);
  PlaceDrawingItem(box, brush.Color, item.PenColor);
  const TPen pen{item.PenColor, item.PenWidth, item.PenStyle, item.PenMode};
  // The page prints its text over the shapes; the worksheet draws its objects over the cells.
  // A shape filled under the page's text would hide it: it keeps its outline but no fill.
  TBrush fill = brush;
  const bool filled = fill.Style != bsClear && (item.Shape == qrsRectangle || item.Shape == qrsCircle ||
                                                item.Shape == qrsRoundRect);
  if (filled && LiesUnderText(box)) fill.Style = bsClear;
  drawing_->WriteShapeItem(fill, pen, item.Shape);
  Grid().CoverRow(drawing_->LastRow);
  // The shape's records took the numbers after the item's; the next item starts past them,
  // so no two objects of the job share a number.
  objectCount_ = int(drawing_->ObjectId);
  return {};
}

bool TzrExcelExportFilter::LiesUnderText(const TzrBox& box) {
  const TzrExcelAnchorRows rows = drawing_->AnchorRows(box.Y, box.Height);
  return TextLiesOn(box, rows.TopRow + rows.TopOffset / 256.0, rows.BottomRow + rows.BottomOffset / 256.0);
}

void TzrExcelExportFilter::WritePageObjects(int chunk, int base, bool rest) {
  if (!drawing_) return;
  using excel::kMaxRow;
  const std::vector<size_t>& offsets = drawing_->ObjectOffsets;
  objectWritten_.resize(offsets.size(), false);
  std::string& bytes = pageObjects_.bytes();
  auto word = [&](size_t at) { return uint16_t(uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8); };
  auto setWord = [&](size_t at, int value) {
    const uint16_t v = uint16_t(std::clamp(value, 0, kMaxRow));
    bytes[at] = char(v & 0xFF);
    bytes[at + 1] = char(v >> 8);
  };
  // Record header (4) + the anchor's place in the OBJ data (10): top row at 4, bottom row at 12.
  constexpr size_t kTopRow = 4 + 10 + 4, kBottomRow = 4 + 10 + 12;
  for (size_t i = 0; i < offsets.size(); ++i) {
    if (objectWritten_[i]) continue;
    const size_t at = offsets[i];
    const int top = word(at + kTopRow);
    const int objectChunk = top / (kMaxRow + 1);
    if (objectChunk != chunk && !(rest && objectChunk > chunk)) continue;
    const int shift = base - chunk * (kMaxRow + 1);
    setWord(at + kTopRow, top + shift);
    setWord(at + kBottomRow, word(at + kBottomRow) + shift);
    const size_t end = i + 1 < offsets.size() ? offsets[i + 1] : bytes.size();
    AppendObjectRecords(std::string_view(bytes).substr(at, end - at), drawing_->ObjectSpans[i]);
    objectWritten_[i] = true;
  }
}

void TzrExcelExportFilter::ClearPageObjects() {
  if (!drawing_) return;
  pageObjects_.Clear();
  drawing_->ObjectOffsets.clear();
  drawing_->ObjectSpans.clear();
  objectWritten_.clear();
}

void TzrExcelExportFilter::OpenWorkbook() {
  drawing_ = std::make_unique<TzrExcelDrawing>();
  objectCount_ = 0;
  pageObjects_.Clear();
  objectWritten_.clear();
  sheetObjects_.clear();
  if (!workbook_) workbook_ = std::make_unique<TzrExcelWorkbook>(AnsiCodePage());
  workbook_->SetNumberLocale(NumberLocale());
}

uint16_t TzrExcelExportFilter::RegisterCellFormat(const TFont& font, TAlignment alignment, int numberFormat) {
  // Font numbers skip 4 (readers do) and the first 16 XF records are the fixed ones.
  const int fontNumber = workbook_->RegisterFont(font) + 5;
  return uint16_t(workbook_->RegisterCellFormat(fontNumber, alignment, numberFormat) + 16);
}

void TzrExcelExportFilter::StartPageCells() {
  // The worksheet closed last leaves memory before this one's cells gather there.
  workbook_->SpillClosedWorksheet();
}

void TzrExcelExportFilter::ReserveCells(const std::vector<TzrExcelSheetCell>& cells) {
  // A LABEL takes 12 bytes and its text, which the code page makes no longer; a NUMBER 18.
  size_t bytes = 0;
  for (const TzrExcelSheetCell& cell : cells)
    bytes += std::max<size_t>(18, 12 + std::min(cell.Text.size(), excel::kMaxLabelLength));
  workbook_->ReserveCellBytes(bytes);
}

void TzrExcelExportFilter::WriteCell(const TzrExcelSheetCell& cell) {
  workbook_->WriteCell(cell.Row, cell.Column, cell.ValueKind, cell.Text, cell.FormatIndex);
}

void TzrExcelExportFilter::AppendRecords(std::string_view records, TzrSheetSpan span) {
  workbook_->AppendRecords(records);
  // Where the object's OBJ record starts among the worksheet's records.
  if (!records.empty()) sheetObjects_.push_back({workbook_->OpenSheetRecords().size() - records.size(), span});
}

void TzrExcelExportFilter::WriteBackground() {
  // A worksheet draws its objects over its cells, whatever their order or flags, so no place
  // on the pages' rows keeps the background picture behind their text: it goes on the rows
  // after the worksheet's last page, where it covers no cell.
  const TGraphic* background = Settings().BackgroundImage().Graphic();
  if (!drawing_ || !background || background->Empty()) return;
  const TzrBox box{0, 0, double(background->Width()), double(background->Height())};
  PlaceDrawingItem(box, clWhite, clBlack);
  drawing_->RowHeights = nullptr;
  drawing_->Rows = nullptr;
  // On a full worksheet it ends on the last row instead of past it.
  const int rows = drawing_->AnchorRows(box.Y, box.Height).BottomRow;
  drawing_->SheetRowBase = std::max(0.0, std::min(Grid().SheetRowBase, double(excel::kMaxRow - rows)));
  ByteWriter records;
  const std::vector<size_t> pageOffsets = std::move(drawing_->ObjectOffsets);
  const std::vector<TzrSheetSpan> pageSpans = std::move(drawing_->ObjectSpans);
  drawing_->Output = &records;
  drawing_->WritePicture(background, nullptr, true, nullptr);
  drawing_->ObjectOffsets = pageOffsets;
  drawing_->ObjectSpans = pageSpans;
  AppendRecords(records.bytes(), {box.X, box.Width});
}

std::string TzrExcelExportFilter::CloseSheet(const TzrExcelSheetOptions& options, const std::string& name) {
  // The objects were anchored on the grid's uniform columns; the worksheet's own are known now.
  if (!sheetObjects_.empty()) {
    const TzrSheetColumns columns = SheetColumns(options);
    std::string& records = workbook_->OpenSheetRecords();
    for (const SheetObject& object : sheetObjects_)
      if (object.at + 4 + 26 <= records.size())
        OverwriteAnchorColumns(records.data() + object.at, columns, object.span.X, object.span.Width);
    sheetObjects_.clear();
  }
  return workbook_->CloseWorksheet(options, name);
}

size_t TzrExcelExportFilter::SheetCount() const { return workbook_ ? workbook_->SheetCount() : 0; }

namespace {

// "1 cell holds" or "3 cells hold".
std::string CellsThat(size_t count, const char* one, const char* many) {
  return count == 1 ? std::string("1 cell ") + one : std::to_string(count) + " cells " + many;
}

std::string Examples(const std::vector<std::string>& texts, size_t count) {
  std::string list;
  for (const std::string& text : texts) list += (list.empty() ? "\"" : ", \"") + text + "\"";
  return list + (count > texts.size() ? ", ..." : "");
}

}  // namespace

void TzrExcelExportFilter::ShowCellNotice(const TzrExcelWorkbook& workbook) {
  std::string notice;
  if (workbook.LostLetterCount() > 0)
    notice += CellsThat(workbook.LostLetterCount(), "holds", "hold") +
              " letters that no code page of the workbook can write; they show as \"?\": " +
              Examples(workbook.LostLetterCells(), workbook.LostLetterCount()) + ".";
  if (workbook.CutCount() > 0)
    notice += std::string(notice.empty() ? "" : "\r\n") + CellsThat(workbook.CutCount(), "is", "are") +
              " longer than a cell holds (254 characters), cut where the \"\xE2\x80\xA6\" stands: " +
              Examples(workbook.CutCells(), workbook.CutCount()) + ".";
  if (!notice.empty()) MessageDlg("The worksheet " + FileName() + " is written, but:\r\n" + notice, mtWarning, mbOK);
}

void TzrExcelExportFilter::WriteWorkbook() {
  const std::string globals = workbook_->WorkbookGlobals(JobFont());
  TExcelOLEStream ole;
  // The framework closes the file when the job finishes and reports a failed write.
  if (TzrFileStream* file = OutputFile())
    ole.WriteContainer(*file, globals.size() + workbook_->WorksheetsSize(), [&](TzrStream& book) {
      book.Write(globals);
      workbook_->CopyWorksheetsTo(book);
    });
  ShowCellNotice(*workbook_);
  workbook_.reset();
}

void TzrExcelExportFilter::CloseWorkbook() { drawing_.reset(); }

}  // namespace zandrel
