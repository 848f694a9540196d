// SPDX-License-Identifier: MIT
// The Excel writers' shared filter: the job's life cycle, the page's text records on the grid,
// the stacking of pages on worksheets, the worksheet's cells, column widths and page setup.
#include "export/excel/ExcelSheetFilter.h"

#include <algorithm>
#include <cmath>

#include <QCoreApplication>
#include <QTextDocument>

#include "export/excel/ExcelExport.h"
#include "platform/RichTextReader.h"
#include "platform/Services.h"
#include "platform/TextMetrics.h"

namespace zandrel {

namespace {

// Pixels a cell keeps free around its text.
constexpr double kCellPadding = 5;
// Pixels a row with text keeps free above and below its line.
constexpr double kRowPadding = 5;

// Both writers show the Excel setup dialog.
constexpr const char* kSetupDialogClass = "TzrExcelExportFilter";

}  // namespace

uint16_t ExcelPaperSizeCode(int width, int height) {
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

int ExcelNumberFormatOfKind(uint8_t kind) {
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

TzrExcelSheetFilter::TzrExcelSheetFilter(const std::string& fileName, TzrExcelExportSettings& settings, int maxRow,
                                         int maxColumn)
    : TzrDocumentExportFilter(fileName, settings), maxRow_(maxRow), maxColumn_(maxColumn) {
  // A cell holds a field's whole value, also where the report shows only what fits.
  SetWantsWholeText(true);
}

TzrExcelSheetFilter::~TzrExcelSheetFilter() = default;

TzrExcelExportSettings& TzrExcelSheetFilter::Settings() const {
  return static_cast<TzrExcelExportSettings&>(TzrExportFilter::Settings());
}

bool TzrExcelSheetFilter::GetStreaming() { return Settings().Preferences().ContinuousMode(); }

void TzrExcelSheetFilter::Start(int paperWidth, int paperHeight, const TFont& font) {
  if (!Cancelled()) {
    grid_ = TzrExcelGridLayout();
    pageCells_.clear();
    jobFont_ = font;
    paperWidth_ = paperWidth;
    paperHeight_ = paperHeight;
    sheetCells_.clear();
    heldObjects_.clear();
    columnWidths_.clear();
    columnTexts_.reset();
    positions_.Clear();
    pageRows_.reset();
    sheetRowHeights_.clear();
    StartWorkbook();
  }
  TzrDocumentExportFilter::Start(paperWidth, paperHeight, font);
  SetMergeLines(false);
}

int TzrExcelSheetFilter::RunSetupDialog() {
  if (QCoreApplication::instance()) QCoreApplication::processEvents();
  return RunSetupDialogHook(kSetupDialogClass, *this);
}

void TzrExcelSheetFilter::BeginDocument() {
  file_ = CreateOutputFile(OutputFileName());
  if (!file_) return;
  // The flushes append the writers' texts to the output stream; a workbook has none, so they
  // go to a scratch stream and the file receives only the finished workbook.
  SetOutputStream(std::make_unique<TzrMemoryStream>());
  jobLocale_ = numberLocale_ ? *numberLocale_ : TzrExcelNumberLocale::System();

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
  const double narrowest = PageWidth() > 0 ? PageWidth() / (maxColumn_ + 1) : 1.0;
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
  // With drawings, a row without text is one grid row tall in whole pixels, so that a reader
  // counting in pixels lays the rows where they are written.
  defaultRowPixels_ = std::max(1.0, std::nearbyint(geometry.RowPitch));
  OpenWorkbook();
  documentOpen_ = true;
}

void TzrExcelSheetFilter::WriteText(TzrTextItem& item) {
  if (!documentOpen_) return;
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
  int numberFormat = 0;
  if (Settings().Preferences().AllTextInGeneralFormat())
    rec.ValueKind = 0;
  else
    numberFormat = ExcelNumberFormatOfKind(rec.ValueKind);
  rec.FormatIndex = RegisterCellFormat(rec.Font, rec.Alignment, numberFormat);
  double value;
  if ((item.ValueKind == 1 || item.ValueKind == 2) && !ParseLocaleFloat(rec.Text, jobLocale_, value))
    rec.ValueKind = 0;
}

TzrExcelSheetOptions TzrExcelSheetFilter::SheetOptions() const {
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
  if (RowsOnGrid()) {
    // The rows are written as the drawings were anchored on them (see TzrSheetRows).
    options.RowsOnGrid = true;
    options.RowHeightPoints = defaultRowPixels_ * 72.0 / ppi;
    for (const auto& [row, pixels] : sheetRowHeights_)
      if (row >= 0 && row <= maxRow_)
        options.RowHeights.emplace_back(row, uint16_t(std::clamp(std::nearbyint(pixels * 1440.0 / ppi), 1.0, 8192.0)));
  }
  // Each column that holds text is as wide as its widest text; positioned columns keep at least
  // the grid's width, so the layout of the page stays.
  const bool positioned = grid_.Geometry().ColumnSpacing == -1;
  for (const auto& [column, pixels] : columnWidths_) {
    double width256 = std::ceil((pixels + kCellPadding) * 256.0 / digitWidth_);
    if (positioned) width256 = std::max(width256, defaultColumnWidth_ * 256.0);
    options.ColumnWidths.emplace_back(uint16_t(column), uint16_t(std::clamp(width256, 256.0, 255.0 * 256)));
  }
  options.PageSetup = true;
  options.PaperSize = ExcelPaperSizeCode(paperWidth_, paperHeight_);
  options.Landscape = paperWidth_ > paperHeight_;
  return options;
}

void TzrExcelSheetFilter::CloseWorksheet() {
  WriteSheetCells();
  WriteBackground();
  const int number = int(SheetCount()) + 1;
  std::string name = "sheet" + std::to_string(number);
  if (const auto& handler = Settings().OnNeedSheetName()) handler(*this, name, number);
  CloseSheet(SheetOptions(), name);
  columnWidths_.clear();
  sheetRowHeights_.clear();
  columnTexts_.reset();
}

void TzrExcelSheetFilter::AppendObjectRecords(std::string_view records, TzrSheetSpan span) {
  if (grid_.Geometry().ColumnSpacing != -1) {
    heldObjects_.push_back({sheetCells_.size(), std::string(records), span});
    return;
  }
  // The page's cells come before its objects.
  WriteSheetCells();
  AppendRecords(records, span);
}

TzrSheetColumns TzrExcelSheetFilter::EmptyColumns() const {
  // Spacing mode numbers the columns by their texts: the grid's pitch places none of them.
  const bool positioned = grid_.Geometry().ColumnSpacing == -1;
  return TzrSheetColumns(defaultColumnWidth_ * digitWidth_ + kCellPadding, positioned ? columnPitch_ : 0, maxColumn_);
}

TzrSheetColumns& TzrExcelSheetFilter::ColumnTexts() {
  if (!columnTexts_) columnTexts_ = EmptyColumns();
  return *columnTexts_;
}

TzrSheetColumns TzrExcelSheetFilter::SheetColumns(const TzrExcelSheetOptions& options) const {
  TzrSheetColumns columns = columnTexts_ ? *columnTexts_ : EmptyColumns();
  // A width in 1/256 of a digit is that many page pixels of the job's font's digits, the
  // measure each column was made wide enough for its text in.
  for (const auto& [column, width256] : options.ColumnWidths) columns.SetWidth(column, width256 / 256.0 * digitWidth_);
  return columns;
}

void TzrExcelSheetFilter::WriteCells(std::vector<TzrExcelSheetCell>& cells) {
  if (std::any_of(cells.begin(), cells.end(), [&](const auto& cell) { return cell.Column > maxColumn_; }))
    JoinCellsBeyondLastColumn(cells, maxColumn_);
  if (CellsInRowOrder() && grid_.Geometry().ColumnSpacing != -1)
    std::stable_sort(cells.begin(), cells.end(), [](const auto& a, const auto& b) { return a.Row < b.Row; });
  ReserveCells(cells);
  TzrSheetColumns& texts = ColumnTexts();
  // Cells come column by column, so the column's entry is looked up only when it changes.
  int column = -1;
  double* widest = nullptr;
  for (const TzrExcelSheetCell& cell : cells) {
    WriteCell(cell);
    texts.AddText(cell.Column, cell.Anchor);
    if (!widest || cell.Column != column) {
      column = cell.Column;
      widest = &columnWidths_[column];
    }
    *widest = std::max(*widest, cell.Width);
  }
}

void TzrExcelSheetFilter::StreamSpacedCells(size_t from) {
  const auto first = sheetCells_.begin() + std::ptrdiff_t(from);
  for (auto cell = first; cell != sheetCells_.end(); ++cell)
    cell->Column = int(positions_.Add(cell->Anchor, cell->Row, cell->Width));
  std::stable_sort(first, sheetCells_.end(), [](const auto& a, const auto& b) { return a.Row < b.Row; });
  for (auto cell = first; cell != sheetCells_.end(); ++cell) WriteCell(*cell);
  sheetCells_.erase(first, sheetCells_.end());
}

void TzrExcelSheetFilter::NumberStreamedColumns() {
  const std::vector<int> columns = positions_.Columns(grid_.Geometry().ColumnSpacing, charWidth_);
  // What the cells would have told the widths and the drawings' columns, told by their positions.
  TzrSheetColumns& texts = ColumnTexts();
  for (uint32_t p = 0; p < columns.size(); ++p) {
    const int column = std::min(columns[p], maxColumn_);
    double& widest = columnWidths_[column];
    widest = std::max(widest, positions_.Widest(p));
    texts.AddText(column, positions_.Anchor(p));
  }
  NumberSheetColumns(columns);
  positions_.Clear();
}

void TzrExcelSheetFilter::WriteSheetCells() {
  const int spacing = grid_.Geometry().ColumnSpacing;
  if (spacing != -1 && StreamsSpacedCells()) {
    // The cells went to the writer page by page; their columns are known now.
    NumberStreamedColumns();
    return;
  }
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
    AppendRecords(held.records, held.span);
    from = held.cells;
  }
  stretch.assign(std::make_move_iterator(sheetCells_.begin() + std::ptrdiff_t(from)),
                 std::make_move_iterator(sheetCells_.end()));
  WriteCells(stretch);
  sheetCells_.clear();
  heldObjects_.clear();
}

void TzrExcelSheetFilter::ReserveSheetCells(size_t pageCells, int base, int pageLastRow) {
  if (sheetCells_.capacity() - sheetCells_.size() >= pageCells) return;
  // Room for the rest of the worksheet at half as much again as this page's density, so that
  // the cells gathered never move: memory is taken from the system only as cells arrive, and
  // moving them would hold them twice for a moment. Past the estimate the room at least doubles.
  constexpr size_t kMostCells = size_t(1) << 18;
  const size_t pageRows = size_t(std::max(pageLastRow, 0)) + 1;
  const size_t rowsLeft = size_t(std::max(maxRow_ + 1 - base, 1));
  const size_t wanted = pageCells * 3 / 2 * ((rowsLeft + pageRows - 1) / pageRows);
  sheetCells_.reserve(sheetCells_.size() + std::max({pageCells, std::min(wanted, kMostCells), sheetCells_.size()}));
}

void TzrExcelSheetFilter::WritePageCells() {
  const int maxRow = maxRow_;
  const std::vector<TzrExcelCellPlace> places = grid_.CellPlaces(pageCells_);
  if (!places.empty()) StartPageCells();
  // A worksheet ends at its last row: a page that would pass it starts a new worksheet, and a
  // page taller than a whole worksheet goes on over as many as it needs.
  int lastRow = -1;
  for (const auto& p : places) lastRow = std::max(lastRow, p.Row);
  int base = int(std::nearbyint(grid_.SheetRowBase));
  if (lastRow >= 0 && int64_t(base) + lastRow > maxRow && base > 0) {
    CloseWorksheet();
    grid_.StartWorksheet();
    base = 0;
  }
  const bool spacing = grid_.Geometry().ColumnSpacing != -1;
  const bool streaming = spacing && StreamsSpacedCells();
  if (spacing && !streaming) ReserveSheetCells(places.size(), base, lastRow);
  std::vector<TzrExcelCellPlace> byChunk;
  if (lastRow > maxRow) {
    byChunk = places;
    std::stable_sort(byChunk.begin(), byChunk.end(), [&](const auto& a, const auto& b) {
      return a.Row / (maxRow + 1) < b.Row / (maxRow + 1);
    });
  }
  // Spacing mode: the runs of one row at one anchor are told apart while the page is at hand.
  size_t pageStart = sheetCells_.size();
  auto separate = [&] {
    if (!spacing) return;
    SeparateRunsAtOneAnchor(std::span(sheetCells_).subspan(pageStart));
    if (streaming) StreamSpacedCells(pageStart);
  };
  int chunk = 0;
  for (const auto& p : lastRow > maxRow ? byChunk : places) {
    const int c = p.Row / (maxRow + 1);
    if (c != chunk) {
      WritePageObjects(chunk, base, false);
      separate();
      CloseWorksheet();
      pageStart = sheetCells_.size();
      grid_.StartWorksheet();
      chunk = c;
    }
    TzrExcelTextRec& rec = pageCells_[p.Record];
    if (pageRows_) {
      double& height = sheetRowHeights_[base + p.Row - chunk * (maxRow + 1)];
      height = std::max(height, pageRows_->Height(p.Row));
    }
    sheetCells_.push_back(TzrExcelSheetCell{base + p.Row - chunk * (maxRow + 1), p.Column, rec.Anchor,
                                            rec.TextWidth, std::move(rec.Text), rec.ValueKind,
                                            rec.FormatIndex});
  }
  separate();
  WritePageObjects(chunk, base, true);
  ClearPageObjects();
  if (chunk > 0) grid_.PageLastRow -= chunk * (maxRow + 1);
  // Positioned columns are known per page and written with it; spacing mode numbers the
  // columns of the whole worksheet and writes its cells when the worksheet closes.
  if (!spacing) WriteSheetCells();
}

bool TzrExcelSheetFilter::RowsOnGrid() const {
  // Spacing mode numbers the rows by their texts: the page's heights say nothing about them.
  return grid_.Geometry().DrawingObjects && grid_.Geometry().RowSpacing == -1;
}

double TzrExcelSheetFilter::RowPixels(const TFont& font) const {
  // The text's line and a little room above and below it, as a reader fits a row to its font.
  return std::max(defaultRowPixels_, double(TextLineHeight(font)) + kRowPadding);
}

void TzrExcelSheetFilter::PlacePageRows() {
  pageRows_.reset();
  if (!RowsOnGrid()) return;
  TzrSheetRows& rows = pageRows_.emplace(defaultRowPixels_, grid_.Geometry().RowPitch);
  // Runs of one font follow each other; its height is measured once for them.
  const TFont* last = nullptr;
  double pixels = defaultRowPixels_;
  for (size_t i = 0; i < pageCells_.size(); ++i) {
    const TzrExcelTextRec& rec = pageCells_[i];
    if (rec.Text.empty()) continue;
    if (!last || !(rec.Font == *last)) pixels = RowPixels(rec.Font);
    last = &rec.Font;
    const int row = int(std::nearbyint(rec.Y));
    rows.SetHeight(row, pixels);
    rows.AddText(row, pageTops_[i]);
  }
}

void TzrExcelSheetFilter::EndPage() {
  if (Cancelled() || !InRange() || !PageStarted() || PageNumber() == LastEndedPage()) return;
  TzrExportFilter::EndPage();
  FlushBands();
  pageCells_.reserve(TextList().size());
  FlushTexts();
  if (!documentOpen_) {
    pageCells_.clear();
    return;
  }
  if (RowsOnGrid()) {
    pageTops_.resize(pageCells_.size());
    for (size_t i = 0; i < pageCells_.size(); ++i) pageTops_[i] = pageCells_[i].Y;
  }
  grid_.AssignPage(pageCells_);
  PlacePageRows();
  // Objects first, on the page's rows, so that a page split over worksheets takes each object
  // to the worksheet of its rows; their records still follow the cells.
  FlushImages();
  FlushShapes();
  WritePageCells();
  pageCells_.clear();
  pageRows_.reset();
  if (auto* scratch = dynamic_cast<TzrMemoryStream*>(OutputStream())) scratch->Clear();
  grid_.FinishPage();
  const int perSheet = Settings().Preferences().PagesPerWorksheet();
  if (perSheet != 0 && grid_.PagesDone % perSheet == 0) {
    CloseWorksheet();
    grid_.StartWorksheet();
  }
}

void TzrExcelSheetFilter::EndDocument() {
  if (!documentOpen_) return;
  documentOpen_ = false;
  const int perSheet = Settings().Preferences().PagesPerWorksheet();
  // A workbook needs a worksheet, also when no page was exported.
  if (perSheet == 0 || grid_.PagesDone % perSheet != 0 || SheetCount() == 0) CloseWorksheet();
  WriteWorkbook();
  CloseWorkbook();
  pageCells_.clear();
  sheetCells_.clear();
  heldObjects_.clear();
  columnWidths_.clear();
  grid_ = TzrExcelGridLayout();
}

bool TzrExcelSheetFilter::TextLiesOn(const TzrBox& box, double topRow, double bottomRow) {
  // Each cell keeps its page X and width; a text lies on the box when the middle of its row does.
  for (const TzrExcelTextRec& rec : PageCells())
    if (!rec.Text.empty() && rec.Y + 0.5 > topRow && rec.Y + 0.5 < bottomRow && rec.Anchor < box.X + box.Width &&
        rec.Anchor + rec.TextWidth > box.X)
      return true;
  return false;
}

}  // namespace zandrel
