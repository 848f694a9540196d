// SPDX-License-Identifier: MIT
// The Excel settings, component and filter: the job's life cycle, the page layout on the grid
// and the hand-over to the workbook records and the compound file.
#include "export/excel/ExcelExport.h"

#include <algorithm>
#include <cmath>

#include <QCoreApplication>
#include <QTextDocument>

#include "export/excel/ExcelOleStream.h"
#include "export/excel/ExcelRecords.h"
#include "export/excel/ExcelDrawing.h"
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

// Pixels a cell keeps free around its text.
constexpr double kCellPadding = 5;

// The paper size code of SETUP for a paper in report units, in either orientation; 0 when the
// paper is none of the common sizes.
uint16_t PaperSizeCode(int width, int height) {
  struct Paper {
    uint16_t code;
    int shortSide, longSide;
  };
  static constexpr Paper kPapers[] = {{9, 2100, 2970}, {1, 2159, 2794}, {5, 2159, 3556}, {8, 2970, 4200}, {11, 1480, 2100}};
  const int shortSide = std::min(width, height), longSide = std::max(width, height);
  for (const Paper& paper : kPapers)
    if (std::abs(shortSide - paper.shortSide) <= 3 && std::abs(longSide - paper.longSide) <= 3) return paper.code;
  return 0;
}

int NumberFormatOfKind(uint8_t kind) {
  switch (kind) {
    case 1: return 1;
    case 2: return 2;
    case 3: return 5;
    case 4: return 19;
    case 5: return 15;
    case 6: return 22;
    default: return 0;
  }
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

TzrExcelExportFilter::TzrExcelExportFilter(const std::string& fileName,
                                               TzrExcelExportSettings& settings)
    : TzrDocumentExportFilter(fileName, settings) {
  // A cell holds a field's whole value, also where the report shows only what fits.
  SetWantsWholeText(true);
}

TzrExcelExportFilter::~TzrExcelExportFilter() = default;

bool TzrExcelExportFilter::GetStreaming() { return Settings().Preferences().ContinuousMode(); }

void TzrExcelExportFilter::Start(int paperWidth, int paperHeight, const TFont& font) {
  if (!Cancelled()) {
    workbook_ = std::make_unique<TzrExcelWorkbook>(AnsiCodePage());
    grid_ = TzrExcelGridLayout();
    pageCells_.clear();
    jobFont_ = font;
    workbook_->RegisterFont(jobFont_);
    paperWidth_ = paperWidth;
    paperHeight_ = paperHeight;
    sheetCells_.clear();
    heldObjects_.clear();
    columnWidths_.clear();
  }
  TzrDocumentExportFilter::Start(paperWidth, paperHeight, font);
  SetMergeLines(false);
}

int TzrExcelExportFilter::RunSetupDialog() {
  if (QCoreApplication::instance()) QCoreApplication::processEvents();
  return RunSetupDialogHook(kFilterClassName, *this);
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
  d.LastRow = grid_.PageLastRow;
  d.Output = &pageObjects_;
  d.Box = box;
  d.RowHeights = &grid_.RowHeights;
  d.ColumnPitch = columnPitch_;
  d.RowPitch = grid_.Geometry().RowPitch;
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
  grid_.CoverRow(drawing_->LastRow);
  return {};
}

std::string TzrExcelExportFilter::WriteShape(TzrShapeItem& item, const TPen&, const TBrush& brush) {
  // A text control's background would float over its own cell and hide the text; the cell is
  // the text's box here.
  if (!drawing_ || !workbook_ || item.IsTextBackground) return {};
  PlaceDrawingItem(ConvertBox(item.Box), brush.Color, item.PenColor);
  const TPen pen{item.PenColor, item.PenWidth, item.PenStyle, item.PenMode};
  drawing_->WriteShapeItem(brush, pen, item.Shape);
  grid_.CoverRow(drawing_->LastRow);
  // The shape's records took the numbers after the item's; the next item starts past them,
  // so no two objects of the job share a number.
  objectCount_ = int(drawing_->ObjectId);
  return {};
}

void TzrExcelExportFilter::WritePageObjects(int chunk, int base, bool rest) {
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

void TzrExcelExportFilter::BeginDocument() {
  file_ = CreateOutputFile(OutputFileName());
  if (!file_) return;
  // The flushes append the writers' texts to the output stream; a workbook has none, so they
  // go to a scratch stream and the file receives only the finished container.
  SetOutputStream(std::make_unique<TzrMemoryStream>());
  drawing_ = std::make_unique<TzrExcelDrawing>();
  objectCount_ = 0;
  pageObjects_.Clear();
  objectWritten_.clear();
  if (!workbook_) workbook_ = std::make_unique<TzrExcelWorkbook>(AnsiCodePage());
  workbook_->SetNumberLocale(numberLocale_ ? *numberLocale_ : TzrExcelNumberLocale::System());

  // The pitch is held here, not in the setting, so the setting reads the same after the job.
  const TzrExcelFormatting& formatting = Settings().Formatting();
  const TzrExcelGridDimension& dimension = formatting.DefaultGridDimension();
  const double xs = XFactor();
  charWidth_ = std::max(1, TextExtent(jobFont_, "W").cx);
  digitWidth_ = std::max(1, TextExtent(jobFont_, "0").cx);
  columnPitch_ = dimension.Width() * charWidth_ * 96.0 / 72.0 * xs;
  defaultColumnWidth_ = uint16_t(std::nearbyint(dimension.Width()));
  // A zero width would divide by zero; the narrowest pitch that keeps a page's columns
  // addressable is used instead.
  const double narrowest = PageWidth() > 0 ? PageWidth() / (excel::kMaxColumn + 1) : 1.0;
  if (!(columnPitch_ >= narrowest)) {
    columnPitch_ = narrowest;
    defaultColumnWidth_ = uint16_t(std::max(1.0, std::nearbyint(columnPitch_ / charWidth_ * 72.0 / 96.0 / xs)));
  }
  TzrExcelGridGeometry geometry;
  geometry.ColumnPitch = columnPitch_;
  geometry.RowPitch = dimension.Height() >= 1 ? dimension.Height() : 1.0;
  geometry.ColumnSpacing = std::clamp<int>(formatting.ColumnSpacing(), -1, 256);
  geometry.RowSpacing = std::clamp<int>(formatting.RowSpacing(), -1, 65536);
  geometry.DrawingObjects = Included(ikImage) || Included(ikShape);
  grid_ = TzrExcelGridLayout();
  grid_.SetGeometry(geometry);
  sheetObjects_.clear();
  sheetColumns_.reset();
  documentOpen_ = true;
}

void TzrExcelExportFilter::WriteText(TzrTextItem& item) {
  if (!workbook_) return;
  TzrExcelTextRec& rec = pageCells_.emplace_back();
  // A run is placed by the edge its control keeps whatever the text's length: the left edge,
  // the right edge of a right-aligned run, the middle of a centred one. The engine's own
  // labels and data texts carry no box; their runs' own X is that anchor (placing them by the
  // box would put every run of a line at the page's left edge).
  const bool spacing = Settings().Formatting().ColumnSpacing() != -1;
  if (item.Box == TzrIntBox{}) {
    rec.Anchor = std::max(0.0, ConvertX(item.X));
  } else {
    double anchor = item.Box.X;
    if (spacing && item.Alignment == taRightJustify) anchor += item.Box.Width;
    if (spacing && item.Alignment == taCenter) anchor += item.Box.Width / 2.0;
    rec.Anchor = ConvertX(anchor);
  }
  rec.X = rec.Anchor;
  rec.Y = ConvertY(item.Y);
  rec.TextWidth = item.TextWidth;
  rec.TextHeight = item.TextHeight;
  if (item.IsRichText && !item.Lines.empty()) {
    // A cell shows no formatting: rich text goes in as the text it reads as, paragraphs
    // joined by blanks, rather than as markup.
    QTextDocument document;
    ReadRichText(item.Lines.front(), document);
    rec.Text = EncodeText(document.toPlainText().simplified().toStdString());
  } else {
    rec.Text = item.Lines.empty() ? std::string() : EncodeText(item.Lines.front());
  }
  rec.Font = item.Font;
  rec.Alignment = item.Alignment;
  rec.ValueKind = item.ValueKind;
  const int fontNumber = workbook_->RegisterFont(rec.Font) + 5;
  int numberFormat = 0;
  if (Settings().Preferences().AllTextInGeneralFormat())
    rec.ValueKind = 0;
  else
    numberFormat = NumberFormatOfKind(rec.ValueKind);
  rec.FormatIndex = uint16_t(workbook_->RegisterCellFormat(fontNumber, rec.Alignment, numberFormat) + 16);
  double value;
  if ((item.ValueKind == 1 || item.ValueKind == 2) &&
      !ParseLocaleFloat(rec.Text, workbook_->NumberLocale(), value))
    rec.ValueKind = 0;
}

TzrExcelSheetOptions TzrExcelExportFilter::SheetOptions() const {
  const TzrExcelExportSettings& settings = Settings();
  TzrExcelSheetOptions options;
  options.RowHeightPoints = settings.Formatting().DefaultGridDimension().Height();
  options.DefaultColumnWidth = defaultColumnWidth_;
  options.SetPageMargins = settings.Preferences().SetPageMargins();
  const double ppi = ScreenPixelsPerInch();
  options.LeftMargin = LeftMargin() / ppi;
  options.RightMargin = RightMargin() / ppi;
  options.TopMargin = TopMargin() / ppi;
  options.BottomMargin = BottomMargin() / ppi;
  options.PrintGridLines = settings.Preferences().PrintGridLines();
  // Each column that holds text is as wide as its widest text; positioned columns keep at least
  // the grid's width, so the layout of the page stays.
  const bool positioned = grid_.Geometry().ColumnSpacing == -1;
  for (const auto& [column, pixels] : columnWidths_) {
    double width256 = std::ceil((pixels + kCellPadding) * 256.0 / digitWidth_);
    if (positioned) width256 = std::max(width256, defaultColumnWidth_ * 256.0);
    options.ColumnWidths.emplace_back(uint16_t(column), uint16_t(std::clamp(width256, 256.0, 255.0 * 256)));
  }
  options.PageSetup = true;
  options.PaperSize = PaperSizeCode(paperWidth_, paperHeight_);
  options.Landscape = paperWidth_ > paperHeight_;
  return options;
}

void TzrExcelExportFilter::CloseWorksheet() {
  WriteSheetCells();
  // The background picture sits at the top of its worksheet, under the first page's cells.
  const TGraphic* background = Settings().BackgroundImage().Graphic();
  if (drawing_ && background && !background->Empty()) {
    const TzrBox box{0, 0, double(background->Width()), double(background->Height())};
    PlaceDrawingItem(box, clWhite, clBlack);
    ByteWriter records;
    const std::vector<size_t> pageOffsets = std::move(drawing_->ObjectOffsets);
    const std::vector<TzrSheetSpan> pageSpans = std::move(drawing_->ObjectSpans);
    drawing_->Output = &records;
    drawing_->RowHeights = nullptr;
    drawing_->WritePicture(background, nullptr, true, nullptr);
    drawing_->ObjectOffsets = pageOffsets;
    drawing_->ObjectSpans = pageSpans;
    workbook_->AppendRecords(records.bytes());
    NoteSheetObject(records.bytes(), {box.X, box.Width});
  }
  const int number = int(workbook_->SheetCount()) + 1;
  std::string name = "sheet" + std::to_string(number);
  if (const auto& handler = Settings().OnNeedSheetName()) handler(*this, name, number);
  const TzrExcelSheetOptions options = SheetOptions();
  AnchorSheetObjects(options);
  workbook_->CloseWorksheet(options, name);
  columnWidths_.clear();
}

void TzrExcelExportFilter::AppendObjectRecords(std::string_view records, TzrSheetSpan span) {
  if (grid_.Geometry().ColumnSpacing != -1) {
    heldObjects_.push_back({sheetCells_.size(), std::string(records), span});
    return;
  }
  // The page's cells come before its objects.
  WriteSheetCells();
  workbook_->AppendRecords(records);
  NoteSheetObject(records, span);
}

void TzrExcelExportFilter::NoteSheetObject(std::string_view records, TzrSheetSpan span) {
  if (records.empty()) return;
  sheetObjects_.push_back({workbook_->OpenSheetRecords().size() - records.size(), span});
}

TzrSheetColumns& TzrExcelExportFilter::SheetColumns() {
  if (!sheetColumns_) {
    // Spacing mode numbers the columns by their texts: the grid's pitch places none of them.
    const bool positioned = grid_.Geometry().ColumnSpacing == -1;
    sheetColumns_.emplace(defaultColumnWidth_ * digitWidth_ + kCellPadding, positioned ? columnPitch_ : 0,
                          excel::kMaxColumn);
  }
  return *sheetColumns_;
}

void TzrExcelExportFilter::AnchorSheetObjects(const TzrExcelSheetOptions& options) {
  TzrSheetColumns& columns = SheetColumns();
  if (!sheetObjects_.empty()) {
    // A width in 1/256 of a digit is that many page pixels of the job's font's digits, the
    // measure the column was made wide enough for its text in.
    for (const auto& [column, width256] : options.ColumnWidths) columns.SetWidth(column, width256 / 256.0 * digitWidth_);
    std::string& records = workbook_->OpenSheetRecords();
    for (const SheetObject& object : sheetObjects_)
      if (object.at + 4 + 26 <= records.size())
        OverwriteAnchorColumns(records.data() + object.at, columns, object.span.X, object.span.Width);
  }
  sheetObjects_.clear();
  sheetColumns_.reset();
}

void TzrExcelExportFilter::WriteCells(std::vector<TzrExcelSheetCell>& cells) {
  // A LABEL takes 12 bytes and its text, which the code page makes no longer; a NUMBER 18.
  size_t bytes = 0;
  bool beyond = false;
  for (const TzrExcelSheetCell& cell : cells) {
    bytes += std::max<size_t>(18, 12 + std::min(cell.Text.size(), excel::kMaxLabelLength));
    beyond |= cell.Column > excel::kMaxColumn;
  }
  if (beyond) JoinCellsBeyondLastColumn(cells, excel::kMaxColumn);
  workbook_->ReserveCellBytes(bytes);
  // Cells come column by column, so the column's entry is looked up only when it changes.
  int column = -1;
  double* widest = nullptr;
  TzrSheetColumns& sheetColumns = SheetColumns();
  for (const TzrExcelSheetCell& cell : cells) {
    workbook_->WriteCell(cell.Row, cell.Column, cell.ValueKind, cell.Text, cell.FormatIndex);
    sheetColumns.AddText(cell.Column, cell.Anchor);
    if (!widest || cell.Column != column) {
      column = cell.Column;
      widest = &columnWidths_[column];
    }
    *widest = std::max(*widest, cell.Width);
  }
}

void TzrExcelExportFilter::WriteSheetCells() {
  const int spacing = grid_.Geometry().ColumnSpacing;
  if (spacing == -1 || heldObjects_.empty()) {
    if (spacing != -1) NumberWorksheetColumns(sheetCells_, spacing, charWidth_, true);
    WriteCells(sheetCells_);
    sheetCells_.clear();
    return;
  }
  NumberWorksheetColumns(sheetCells_, spacing, charWidth_, true);
  // Cells and held objects in the order the pages made them; a page's rows are its own, so
  // joining past the last column works on each stretch alone.
  size_t from = 0;
  std::vector<TzrExcelSheetCell> stretch;
  for (const HeldObjects& held : heldObjects_) {
    stretch.assign(std::make_move_iterator(sheetCells_.begin() + std::ptrdiff_t(from)),
                   std::make_move_iterator(sheetCells_.begin() + std::ptrdiff_t(held.cells)));
    WriteCells(stretch);
    workbook_->AppendRecords(held.records);
    NoteSheetObject(held.records, held.span);
    from = held.cells;
  }
  stretch.assign(std::make_move_iterator(sheetCells_.begin() + std::ptrdiff_t(from)),
                 std::make_move_iterator(sheetCells_.end()));
  WriteCells(stretch);
  sheetCells_.clear();
  heldObjects_.clear();
}

void TzrExcelExportFilter::ReserveSheetCells(size_t pageCells, int base, int pageLastRow) {
  if (sheetCells_.capacity() - sheetCells_.size() >= pageCells) return;
  // Room for the rest of the worksheet at half as much again as this page's density, so that
  // the cells gathered never move: memory is taken from the system only as cells arrive, and
  // moving them would hold them twice for a moment. Past the estimate the room at least doubles.
  constexpr size_t kMostCells = size_t(1) << 18;
  const size_t pageRows = size_t(std::max(pageLastRow, 0)) + 1;
  const size_t rowsLeft = size_t(std::max(excel::kMaxRow + 1 - base, 1));
  const size_t wanted = pageCells * 3 / 2 * ((rowsLeft + pageRows - 1) / pageRows);
  sheetCells_.reserve(sheetCells_.size() + std::max({pageCells, std::min(wanted, kMostCells), sheetCells_.size()}));
}

void TzrExcelExportFilter::WritePageCells() {
  using excel::kMaxRow;
  const std::vector<TzrExcelCellPlace> places = grid_.CellPlaces(pageCells_);
  // The worksheet closed last leaves memory before this one's cells gather there.
  if (!places.empty()) workbook_->SpillClosedWorksheet();
  // A worksheet ends at row 16383: a page that would pass it starts a new worksheet, and a page
  // taller than a whole worksheet goes on over as many as it needs.
  int maxRow = -1;
  for (const auto& p : places) maxRow = std::max(maxRow, p.Row);
  int base = int(std::nearbyint(grid_.SheetRowBase));
  if (maxRow >= 0 && base + maxRow > kMaxRow && base > 0) {
    CloseWorksheet();
    grid_.StartWorksheet();
    base = 0;
  }
  const bool spacing = grid_.Geometry().ColumnSpacing != -1;
  if (spacing) ReserveSheetCells(places.size(), base, maxRow);
  std::vector<TzrExcelCellPlace> byChunk;
  if (maxRow > kMaxRow) {
    byChunk = places;
    std::stable_sort(byChunk.begin(), byChunk.end(), [](const auto& a, const auto& b) {
      return a.Row / (kMaxRow + 1) < b.Row / (kMaxRow + 1);
    });
  }
  // Spacing mode: the runs of one row at one anchor are told apart while the page is at hand.
  size_t pageStart = sheetCells_.size();
  auto separate = [&] {
    if (spacing) SeparateRunsAtOneAnchor(std::span(sheetCells_).subspan(pageStart));
  };
  int chunk = 0;
  for (const auto& p : maxRow > kMaxRow ? byChunk : places) {
    const int c = p.Row / (kMaxRow + 1);
    if (c != chunk) {
      if (drawing_) WritePageObjects(chunk, base, false);
      separate();
      CloseWorksheet();
      pageStart = sheetCells_.size();
      grid_.StartWorksheet();
      chunk = c;
    }
    TzrExcelTextRec& rec = pageCells_[p.Record];
    sheetCells_.push_back(TzrExcelSheetCell{base + p.Row - chunk * (kMaxRow + 1), p.Column, rec.Anchor,
                                            rec.TextWidth, std::move(rec.Text), rec.ValueKind,
                                            rec.FormatIndex});
  }
  separate();
  if (drawing_) {
    WritePageObjects(chunk, base, true);
    pageObjects_.Clear();
    drawing_->ObjectOffsets.clear();
    objectWritten_.clear();
  }
  if (chunk > 0) grid_.PageLastRow -= chunk * (kMaxRow + 1);
  // Positioned columns are known per page and written with it; spacing mode numbers the
  // columns of the whole worksheet and writes its cells when the worksheet closes.
  if (!spacing) WriteSheetCells();
}

void TzrExcelExportFilter::EndPage() {
  if (Cancelled() || !InRange() || !PageStarted() || PageNumber() == LastEndedPage()) return;
  TzrExportFilter::EndPage();
  FlushBands();
  pageCells_.reserve(TextList().size());
  FlushTexts();
  if (!workbook_ || !documentOpen_) {
    pageCells_.clear();
    return;
  }
  grid_.AssignPage(pageCells_);
  // Objects first, on the page's rows, so that a page split over worksheets takes each object
  // to the worksheet of its rows; their records still follow the cells.
  FlushImages();
  FlushShapes();
  WritePageCells();
  pageCells_.clear();
  if (auto* scratch = dynamic_cast<TzrMemoryStream*>(OutputStream())) scratch->Clear();
  grid_.FinishPage();
  const int perSheet = Settings().Preferences().PagesPerWorksheet();
  if (perSheet != 0 && grid_.PagesDone % perSheet == 0) {
    CloseWorksheet();
    grid_.StartWorksheet();
  }
}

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

void TzrExcelExportFilter::EndDocument() {
  if (!documentOpen_) return;
  documentOpen_ = false;
  const int perSheet = Settings().Preferences().PagesPerWorksheet();
  // A workbook needs a worksheet, also when no page was exported.
  if (perSheet == 0 || grid_.PagesDone % perSheet != 0 || workbook_->SheetCount() == 0)
    CloseWorksheet();
  {
    const std::string globals = workbook_->WorkbookGlobals(jobFont_);
    TExcelOLEStream ole;
    // The framework closes the file when the job finishes and reports a failed write.
    if (file_)
      ole.WriteContainer(*file_, globals.size() + workbook_->WorksheetsSize(), [&](TzrStream& book) {
        book.Write(globals);
        workbook_->CopyWorksheetsTo(book);
      });
    ShowCellNotice(*workbook_);
    workbook_.reset();
  }
  drawing_.reset();
  pageCells_.clear();
  sheetCells_.clear();
  heldObjects_.clear();
  columnWidths_.clear();
  sheetObjects_.clear();
  sheetColumns_.reset();
  grid_ = TzrExcelGridLayout();
}

}  // namespace zandrel
