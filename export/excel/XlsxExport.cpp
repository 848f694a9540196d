// SPDX-License-Identifier: MIT
// The .xlsx writer: cell formats, cells, worksheets with their page setup and pictures, handed
// to libxlsxwriter in constant-memory mode. A worksheet's cells wait in a spill buffer until it
// closes, when its name and column widths are known; then they go to libxlsxwriter row by row.
#include "export/excel/XlsxExport.h"

#include <unistd.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <unordered_map>

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QString>

#include "export/ExportImages.h"
#include "export/SpillBuffer.h"
#include "export/excel/ExcelDrawing.h"
#include "platform/AsciiText.h"
#include "platform/Files.h"
#include "platform/Services.h"

namespace zandrel {

namespace {

constexpr const char* kFilterClassName = "TzrXlsxExportFilter";
constexpr const char kEllipsis[] = "\xE2\x80\xA6";

// The default row: 15 points, 20 pixels.
constexpr double kDefaultRowPoints = 15;

[[noreturn]] void Fail(const std::string& what, lxw_error error) {
  throw std::runtime_error("The workbook could not be written: " + what + ": " + lxw_strerror(error));
}

void Check(lxw_error error, const char* what) {
  if (error != LXW_NO_ERROR) Fail(what, error);
}

// libxlsxwriter takes 0xRRGGBB; 0 would mean "no colour", black has a value of its own.
lxw_color_t XlsxColor(TColor color) {
  const TColor rgb = ColorToRGB(color);
  const lxw_color_t value = lxw_color_t(GetRValue(rgb)) << 16 | lxw_color_t(GetGValue(rgb)) << 8 | GetBValue(rgb);
  return value == 0 ? lxw_color_t(LXW_COLOR_BLACK) : value;
}

std::string FormatKey(const TFont& font, TAlignment alignment, int numberFormat) {
  std::string key = font.Name();
  key += '\n';
  key += std::to_string(font.Size());
  key += ' ';
  key += std::to_string(ColorToRGB(font.Color()));
  key += ' ';
  key += std::to_string(int(font.Style().Contains(fsBold))) + std::to_string(int(font.Style().Contains(fsItalic))) +
         std::to_string(int(font.Style().Contains(fsUnderline))) +
         std::to_string(int(font.Style().Contains(fsStrikeOut)));
  key += ' ';
  key += std::to_string(alignment == taRightJustify ? 1 : alignment == taCenter ? 2 : 0);
  key += ' ';
  key += std::to_string(numberFormat);
  return key;
}

// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool ValidUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const uint8_t c = uint8_t(text[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t n;
    uint32_t code;
    if (c >= 0xC2 && c <= 0xDF) {
      n = 1;
      code = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      n = 2;
      code = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      n = 3;
      code = c & 0x07;
    } else {
      return false;
    }
    if (text.size() - i <= n) return false;
    for (size_t k = 1; k <= n; ++k) {
      const uint8_t d = uint8_t(text[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      code = code << 6 | (d & 0x3F);
    }
    if ((n == 2 && code < 0x800) || (n == 3 && (code < 0x10000 || code > 0x10FFFF)) ||
        (code >= 0xD800 && code <= 0xDFFF))
      return false;
    i += n + 1;
  }
  return true;
}

// The PNG bytes of a bitmap, marked as 96 pixels per inch so that a reader shows it at its pixel
// size.
std::string PngBytes(const QImage& source) {
  QImage image = source.convertToFormat(source.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  image.setDotsPerMeterX(3780);
  image.setDotsPerMeterY(3780);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "PNG")) return {};
  return std::string(bytes.constData(), size_t(bytes.size()));
}

Qt::PenStyle QtPenStyle(TPenStyle style) {
  switch (style) {
    case psDash: return Qt::DashLine;
    case psDot: return Qt::DotLine;
    case psDashDot: return Qt::DashDotLine;
    case psDashDotDot: return Qt::DashDotDotLine;
    case psClear: return Qt::NoPen;
    default: return Qt::SolidLine;
  }
}

// One cell as it waits in the spill buffer: row (4), column (4), format (2), kind (1: 0 text,
// 1 number), then the number (8) or the text's length (4), its bytes and a zero byte (so that
// libxlsxwriter takes it where it lies).
constexpr size_t kCellHead = 11;

void PutU16(std::string& out, uint16_t value) {
  out += char(value & 0xFF);
  out += char(value >> 8);
}
void PutU32(std::string& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out += char((value >> (8 * i)) & 0xFF);
}
uint32_t GetU32(const char* at) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | uint8_t(at[i]);
  return value;
}
uint16_t GetU16(const char* at) { return uint16_t(uint8_t(at[0]) | uint8_t(at[1]) << 8); }

}  // namespace

std::string XlsxCellText(std::string_view utf8Text, bool* cut) {
  if (cut) *cut = false;
  std::string text = ValidUtf8(utf8Text)
                         ? std::string(utf8Text)
                         : QString::fromUtf8(utf8Text.data(), qsizetype(utf8Text.size())).toStdString();
  // XML has no place for control characters; the .xls writer shows them as blanks too.
  for (char& c : text)
    if (uint8_t(c) < 0x20 || c == 0x7F) c = ' ';
  if (text.size() <= kXlsxMaxCellCharacters) return text;
  // Characters, not bytes, are counted; the ellipsis takes the last one's place.
  size_t characters = 0, lastKept = 0;
  for (size_t at = 0; at < text.size(); ++at) {
    if ((uint8_t(text[at]) & 0xC0) == 0x80) continue;
    if (++characters == kXlsxMaxCellCharacters) lastKept = at;
    if (characters > kXlsxMaxCellCharacters) {
      if (cut) *cut = true;
      text.resize(lastKept);
      text += kEllipsis;
      return text;
    }
  }
  return text;
}

// libxlsxwriter's workbook and what waits for it.
struct TzrXlsxExportFilter::TBook {
  lxw_workbook* workbook = nullptr;
  // libxlsxwriter writes the package to a name; the name is that of a file without one, so the
  // package reaches the output whole, through the output file's own rename.
  TFileHandle package;
  std::string packagePath;
  std::vector<lxw_format*> formats;
  std::unordered_map<std::string, uint16_t> formatIndex;
  std::optional<TFont> lastFont;
  TAlignment lastAlignment = taLeftJustify;
  int lastNumberFormat = 0;
  uint16_t lastFormat = 0;
  std::unique_ptr<TzrSpillBuffer> cells = std::make_unique<TzrSpillBuffer>();
  std::string record;
  std::string backgroundPng;
  // Spacing mode: the worksheet column of each anchor number the cells carry.
  std::vector<int> columnOf;

  ~TBook() {
    if (workbook) lxw_workbook_free(workbook);
  }
};

namespace {

// Hands the spilled cells of a worksheet to libxlsxwriter as they are copied out, a row at a
// time: in column order, the columns of spacing mode given by their anchors' numbers, and the
// texts past the last column joined into it.
class TCellReplay final : public TzrStream {
 public:
  // rowPoints: the heights of the rows that have their own, points by row.
  TCellReplay(lxw_worksheet* sheet, const std::vector<lxw_format*>& formats, const std::vector<int>& columnOf,
              const std::unordered_map<int, double>& rowPoints)
      : sheet_(sheet), formats_(formats), columnOf_(columnOf), rowPoints_(rowPoints) {}

  void Write(std::string_view bytes) override {
    size_ += bytes.size();
    carry_.append(bytes);
    size_t at = 0;
    while (carry_.size() - at >= kCellHead) {
      const char* head = carry_.data() + at;
      const uint32_t row = GetU32(head);
      const uint32_t index = GetU32(head + 4);
      const int64_t column = index < columnOf_.size() ? int64_t(columnOf_[index]) : int64_t(index);
      const uint16_t format = GetU16(head + 8);
      const bool number = head[10] != 0;
      const size_t need = kCellHead + (number ? 8 : 4);
      if (carry_.size() - at < need) break;
      double value = 0;
      const char* text = nullptr;
      uint32_t length = 0;
      if (number) {
        std::memcpy(&value, head + kCellHead, 8);
      } else {
        length = GetU32(head + kCellHead);
        // The text and the zero byte after it.
        if (carry_.size() - at < need + length + 1) break;
        text = head + need;
      }
      at += need + (number ? 0 : length + 1);
      // constant_memory mode drops a cell of a row it has written; rows only ever go on.
      if (row != row_ || !started_) {
        if (row < row_) throw std::logic_error("xlsx cells out of row order");
        FlushRow();
        row_ = row;
        started_ = true;
        // A row's height goes with its first cell: the mode keeps no earlier row.
        if (const auto it = rowPoints_.find(int(row)); it != rowPoints_.end())
          Check(worksheet_set_row(sheet_, row, it->second, nullptr), "row heights");
      }
      lxw_format* cellFormat = format < formats_.size() ? formats_[format] : nullptr;
      // Most cells go straight on; those past the last column wait for the row's end.
      if (column >= kXlsxMaxColumn)
        beyond_.push_back({row, column, format, number, value, number ? std::string() : std::string(text, length)});
      else if (number)
        Check(worksheet_write_number(sheet_, row, lxw_col_t(column), value, cellFormat), "a number cell");
      else
        Check(worksheet_write_string(sheet_, row, lxw_col_t(column), text, cellFormat), "a text cell");
    }
    carry_.erase(0, at);
  }
  uint64_t Size() const override { return size_; }
  // Writes the last row.
  void Finish() { FlushRow(); }

 private:
  struct TCell {
    uint32_t row = 0;
    int64_t column = 0;
    uint16_t format = 0;
    bool number = false;
    double value = 0;
    std::string text;
  };

  static std::string NumberText(double value) {
    char digits[32];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    return std::string(digits, end);
  }

  void WriteOne(const TCell& cell) {
    lxw_format* format = cell.format < formats_.size() ? formats_[cell.format] : nullptr;
    const lxw_col_t column = lxw_col_t(cell.column);
    if (cell.number)
      Check(worksheet_write_number(sheet_, cell.row, column, cell.value, format), "a number cell");
    else
      Check(worksheet_write_string(sheet_, cell.row, column, cell.text.c_str(), format), "a text cell");
  }

  // Past the last column the texts of a row join in it, in column order, as the .xls does.
  void FlushRow() {
    if (beyond_.empty()) return;
    std::stable_sort(beyond_.begin(), beyond_.end(), [](const TCell& a, const TCell& b) { return a.column < b.column; });
    TCell& edge = beyond_.front();
    if (beyond_.size() > 1) {
      if (edge.number) edge.text = NumberText(edge.value);
      edge.number = false;
      for (auto other = beyond_.begin() + 1; other != beyond_.end(); ++other)
        edge.text += ' ' + (other->number ? NumberText(other->value) : other->text);
      edge.text = XlsxCellText(edge.text);
    }
    edge.column = kXlsxMaxColumn;
    WriteOne(edge);
    beyond_.clear();
  }

  lxw_worksheet* sheet_;
  const std::vector<lxw_format*>& formats_;
  const std::vector<int>& columnOf_;
  uint32_t row_ = 0;
  bool started_ = false;
  const std::unordered_map<int, double>& rowPoints_;
  std::vector<TCell> beyond_;
  std::string carry_;
  uint64_t size_ = 0;
};

}  // namespace

TQRExportFilterClass XlsxExportFilterClass() {
  return {kFilterClassName, [](const std::string& fileName) -> std::unique_ptr<TQRExportFilter> {
            return std::make_unique<TzrXlsxExportFilter>(fileName, ExcelExportSettings());
          }};
}

TzrXlsxExportFilter::TzrXlsxExportFilter(const std::string& fileName, TzrExcelExportSettings& settings)
    : TzrExcelSheetFilter(fileName, settings, kXlsxMaxRow, kXlsxMaxColumn) {}

TzrXlsxExportFilter::~TzrXlsxExportFilter() = default;

void TzrXlsxExportFilter::OpenWorkbook() {
  book_ = std::make_unique<TBook>();
  pagePictures_.clear();
  sheetPictures_.clear();
  sheetNames_.clear();
  cutCount_ = 0;
  cutCells_.clear();
  book_->package = CreateAnonymousFile(std::filesystem::temp_directory_path().string());
  book_->packagePath = "/proc/self/fd/" + std::to_string(book_->package.Get());
  lxw_workbook_options options{};
  // Rows go to libxlsxwriter's own files as they are written (files without names), and text
  // goes into the worksheet rather than into one table of every string.
  options.constant_memory = LXW_TRUE;
  options.use_zip64 = LXW_TRUE;
  book_->workbook = workbook_new_opt(book_->packagePath.c_str(), &options);
  if (!book_->workbook) throw std::runtime_error("The workbook could not be started: " + std::string(std::strerror(errno)));
  const TzrDocInfo& info = Settings().DocInfo();
  lxw_doc_properties properties{};
  // An empty title is the report's.
  const std::string title = info.Title().empty() ? ReportTitle() : info.Title();
  properties.title = const_cast<char*>(title.c_str());
  properties.subject = const_cast<char*>(info.Subject().c_str());
  properties.author = const_cast<char*>(info.Author().c_str());
  properties.keywords = const_cast<char*>(info.Keywords().c_str());
  workbook_set_properties(book_->workbook, &properties);
  const TGraphic* background = Settings().BackgroundImage().Graphic();
  if (background && !background->Empty()) {
    TBitmap drawn(background->Width(), background->Height(), pf24bit);
    drawn.Canvas().Draw(0, 0, *background);
    book_->backgroundPng = PngBytes(drawn.Image());
  }
}

uint16_t TzrXlsxExportFilter::RegisterCellFormat(const TFont& font, TAlignment alignment, int numberFormat) {
  TBook& book = *book_;
  // A report's runs mostly repeat the format before them.
  if (book.lastFont && *book.lastFont == font && book.lastAlignment == alignment && book.lastNumberFormat == numberFormat)
    return book.lastFormat;
  const std::string key = FormatKey(font, alignment, numberFormat);
  auto [it, added] = book.formatIndex.try_emplace(key, uint16_t(book.formats.size()));
  if (added) {
    if (book.formats.size() >= 0xFFFF) {
      it->second = 0;
    } else {
      lxw_format* format = workbook_add_format(book.workbook);
      format_set_font_name(format, font.Name().c_str());
      format_set_font_size(format, font.Size());
      // Text in the window colour would vanish on a sheet's white cells.
      const TColor color = ColorToRGB(font.Color()) == ColorToRGB(clWindow) ? clWindowText : font.Color();
      format_set_font_color(format, XlsxColor(color));
      if (font.Style().Contains(fsBold)) format_set_bold(format);
      if (font.Style().Contains(fsItalic)) format_set_italic(format);
      if (font.Style().Contains(fsUnderline)) format_set_underline(format, LXW_UNDERLINE_SINGLE);
      if (font.Style().Contains(fsStrikeOut)) format_set_font_strikeout(format);
      format_set_align(format, alignment == taRightJustify ? LXW_ALIGN_RIGHT
                               : alignment == taCenter     ? LXW_ALIGN_CENTER
                                                           : LXW_ALIGN_LEFT);
      if (numberFormat != 0) format_set_num_format_index(format, uint8_t(numberFormat));
      book.formats.push_back(format);
    }
  }
  book.lastFont = font;
  book.lastAlignment = alignment;
  book.lastNumberFormat = numberFormat;
  book.lastFormat = it->second;
  return it->second;
}

void TzrXlsxExportFilter::WriteCell(const TzrExcelSheetCell& cell) {
  TBook& book = *book_;
  std::string& record = book.record;
  record.clear();
  PutU32(record, uint32_t(cell.Row));
  PutU32(record, uint32_t(cell.Column));
  PutU16(record, cell.FormatIndex);
  double value = 0;
  if (cell.ValueKind >= 1 && cell.ValueKind <= 3 && ExcelCellNumber(cell.ValueKind, cell.Text, NumberLocale(), value)) {
    record += char(1);
    char bytes[8];
    std::memcpy(bytes, &value, 8);
    record.append(bytes, 8);
  } else {
    record += char(0);
    bool cut = false;
    const bool plain = cell.Text.size() <= kXlsxMaxCellCharacters && IsAscii(cell.Text) &&
                       std::none_of(cell.Text.begin(), cell.Text.end(), [](char c) { return uint8_t(c) < 0x20 || c == 0x7F; });
    const std::string text = plain ? std::string() : XlsxCellText(cell.Text, &cut);
    const std::string_view bytes = plain ? std::string_view(cell.Text) : std::string_view(text);
    if (cut) {
      ++cutCount_;
      if (cutCells_.size() < TzrExcelWorkbook::kNoticeExamples) {
        size_t end = std::min<size_t>(cell.Text.size(), 40);
        while (end < cell.Text.size() && (uint8_t(cell.Text[end]) & 0xC0) == 0x80) --end;
        cutCells_.emplace_back(cell.Text.substr(0, end));
      }
    }
    PutU32(record, uint32_t(bytes.size()));
    record.append(bytes);
    record += '\0';
  }
  book.cells->Write(record);
}

void TzrXlsxExportFilter::NumberSheetColumns(const std::vector<int>& columnOfPosition) {
  book_->columnOf = columnOfPosition;
}

TzrExcelDrawing TzrXlsxExportFilter::PageDrawing(const TzrBox& box) {
  // The .xls writer's anchor on the page's rows: the same cell and the same fractions of it.
  TzrExcelDrawing drawing;
  drawing.SheetRowBase = 0;
  drawing.LastRow = Grid().PageLastRow;
  drawing.Box = box;
  drawing.RowHeights = &Grid().RowHeights;
  drawing.ColumnPitch = ColumnPitch();
  drawing.RowPitch = Grid().Geometry().RowPitch;
  drawing.Rows = PageRows();
  return drawing;
}

void TzrXlsxExportFilter::PlacePicture(const TzrBox& box, const QImage& image) {
  if (image.width() <= 0 || image.height() <= 0) return;
  TzrExcelDrawing drawing = PageDrawing(box);
  const TzrExcelAnchorRows rows = drawing.AnchorRows(box.Y, box.Height);
  Grid().CoverRow(drawing.LastRow);
  TPicture picture;
  picture.Row = rows.TopRow;
  picture.RowFraction = rows.TopOffset / 256.0;
  picture.X = box.X;
  picture.Width = std::max(1.0, box.Width);
  picture.Height = std::max(1.0, box.Height);
  picture.Png = PngBytes(image);
  if (!picture.Png.empty()) pagePictures_.push_back(std::move(picture));
}

std::string TzrXlsxExportFilter::WriteImage(TzrImageItem& item, TGraphic* graphic, int, const TzrBox&) {
  if (!book_ || !Included(ikImage) || !graphic || graphic->Empty()) return {};
  // Every picture becomes a bitmap: a workbook of today shows no Windows metafile.
  const std::unique_ptr<TBitmap> bitmap = ImageToBitmap(*this, item);
  if (bitmap) PlacePicture(item.Box, bitmap->Image());
  return {};
}

std::string TzrXlsxExportFilter::WriteShape(TzrShapeItem& item, const TPen&, const TBrush& brush) {
  // A text control's background would float over its own cell and hide the text, as in .xls.
  if (!book_ || item.IsTextBackground) return {};
  TzrBox box = ConvertBox(item.Box);
  const TPen pen{item.PenColor, item.PenWidth, item.PenStyle, item.PenMode};
  const bool line = item.Shape == qrsVertLine || item.Shape == qrsHorLine || item.Shape == qrsTopAndBottom ||
                    item.Shape == qrsRightAndLeft;
  if (!line) {
    // No shape of a workbook draws like the report's: the shape is drawn into a picture. The
    // worksheet draws its pictures over the cells while the page prints its text over the
    // shapes, so a shape the brush leaves clear, or one filled under the page's text, is its
    // outline alone on a clear picture, as the .xls writer keeps it.
    const TzrExcelAnchorRows rows = PageDrawing(box).AnchorRows(box.Y, box.Height);
    const bool outlineOnly =
        brush.Style == bsClear ||
        TextLiesOn(box, rows.TopRow + rows.TopOffset / 256.0, rows.BottomRow + rows.BottomOffset / 256.0);
    if (outlineOnly) {
      CheckBitmapSize(PixelCount(item.PixelWidth), PixelCount(item.PixelHeight));
      const int width = int(std::max<int64_t>(1, PixelCount(item.PixelWidth)));
      const int height = int(std::max<int64_t>(1, PixelCount(item.PixelHeight)));
      QImage image(width, height, QImage::Format_ARGB32);
      image.fill(Qt::transparent);
      if (pen.Style != psClear && pen.Width > 0) {
        QPainter painter(&image);
        const TColor rgb = ColorToRGB(pen.Color);
        painter.setPen(QPen(QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb)), pen.Width, QtPenStyle(pen.Style),
                            Qt::SquareCap, Qt::MiterJoin));
        const double half = pen.Width / 2.0;
        const QRectF inside(half, half, std::max(0.0, width - double(pen.Width)),
                            std::max(0.0, height - double(pen.Width)));
        if (item.Shape == qrsCircle)
          painter.drawEllipse(inside);
        else if (item.Shape == qrsRoundRect)
          painter.drawRoundedRect(inside, width / 4.0, width / 4.0);  // the canvas's corner of half the width
        else
          painter.drawRect(inside);
      }
      // Straight from the image: a bitmap would lay it on white.
      PlacePicture(box, image);
      return {};
    }
    const std::unique_ptr<TBitmap> bitmap = ShapeToBitmap(*this, item, pf24bit, clWhite);
    if (bitmap) PlacePicture(box, bitmap->Image());
    return {};
  }
  // Lines: a picture as thick as the pen along each line of the shape.
  const double thickness = std::max(1, std::min(pen.Width, 8));
  auto drawLine = [&](TzrBox at, bool horizontal) {
    const int length = std::max(1, int(std::lround(horizontal ? at.Width : at.Height)));
    QImage image(horizontal ? length : int(thickness), horizontal ? int(thickness) : length, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
      QPainter painter(&image);
      const TColor rgb = ColorToRGB(pen.Color);
      QPen qpen(QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb)), thickness, QtPenStyle(pen.Style), Qt::FlatCap);
      painter.setPen(qpen);
      const double middle = thickness / 2;
      if (horizontal)
        painter.drawLine(QPointF(0, middle), QPointF(length, middle));
      else
        painter.drawLine(QPointF(middle, 0), QPointF(middle, length));
    }
    // The picture starts where the .xls writer anchors the line.
    if (horizontal)
      at.Height = thickness;
    else
      at.Width = thickness;
    PlacePicture(at, image);
  };
  switch (item.Shape) {
    case qrsVertLine: box.X += box.Width / 2; drawLine(box, false); break;
    case qrsHorLine: box.Y += box.Height / 2; drawLine(box, true); break;
    case qrsTopAndBottom: {
      drawLine(box, true);
      TzrBox bottom = box;
      bottom.Y += box.Height;
      drawLine(bottom, true);
      break;
    }
    case qrsRightAndLeft: {
      drawLine(box, false);
      TzrBox right = box;
      right.X += box.Width;
      drawLine(right, false);
      break;
    }
    default: break;
  }
  return {};
}

void TzrXlsxExportFilter::WritePageObjects(int chunk, int base, bool rest) {
  const int rowsPerSheet = MaxRow() + 1;
  for (TPicture& picture : pagePictures_) {
    if (picture.Moved) continue;
    const int pictureChunk = picture.Row / rowsPerSheet;
    if (pictureChunk != chunk && !(rest && pictureChunk > chunk)) continue;
    picture.Row = std::clamp(picture.Row + base - chunk * rowsPerSheet, 0, MaxRow());
    picture.Moved = true;
    sheetPictures_.push_back(std::move(picture));
  }
}

void TzrXlsxExportFilter::ClearPageObjects() { pagePictures_.clear(); }

std::string TzrXlsxExportFilter::CloseSheet(const TzrExcelSheetOptions& options, const std::string& name) {
  TBook& book = *book_;
  const std::string valid = ValidExcelSheetName(name, sheetNames_, nullptr);
  lxw_worksheet* sheet = workbook_add_worksheet(book.workbook, valid.c_str());
  if (!sheet) throw std::runtime_error("The workbook could not be written: worksheet \"" + valid + "\" was refused");
  sheetNames_.push_back(valid);

  // The column widths in pixels: the .xls writer's, in its unit of the job font's "0".
  std::unordered_map<int, double> widths;
  for (const auto& [column, width256] : options.ColumnWidths)
    widths[column] = std::max(1.0, std::round(width256 / 256.0 * DigitWidth()));
  // The other columns as wide as the .xls writer's default column shows in the same unit.
  const double defaultPixels = std::max(1.0, std::round(options.DefaultColumnWidth * DigitWidth() + 5));
  int last = -1;
  for (const auto& [column, width256] : options.ColumnWidths) {
    if (column > last + 1)
      Check(worksheet_set_column_pixels(sheet, lxw_col_t(last + 1), lxw_col_t(column - 1), uint32_t(defaultPixels), nullptr),
            "column widths");
    Check(worksheet_set_column_pixels(sheet, column, column, uint32_t(widths[column]), nullptr), "column widths");
    last = column;
  }
  if (last < kXlsxMaxColumn)
    Check(worksheet_set_column_pixels(sheet, lxw_col_t(last + 1), kXlsxMaxColumn, uint32_t(defaultPixels), nullptr),
          "column widths");
  const bool ownDefault = options.RowsOnGrid || options.RowHeightPoints > 12.7;
  const double rowPoints = ownDefault ? options.RowHeightPoints : kDefaultRowPoints;
  if (ownDefault) worksheet_set_default_row(sheet, rowPoints, LXW_FALSE);
  // With drawings the rows that hold text have heights of their own, as in the .xls.
  std::unordered_map<int, double> ownRowPoints, rowHeights;
  for (const auto& [row, twips] : options.RowHeights) {
    ownRowPoints[row] = twips / 20.0;
    rowHeights[row] = twips / 20.0 * 96.0 / 72.0;
  }
  if (options.SetPageMargins)
    worksheet_set_margins(sheet, options.LeftMargin, options.RightMargin, options.TopMargin, options.BottomMargin);
  if (options.PrintGridLines) worksheet_gridlines(sheet, LXW_SHOW_ALL_GRIDLINES);
  if (options.PageSetup) {
    if (options.PaperSize != 0) worksheet_set_paper(sheet, uint8_t(options.PaperSize));
    if (options.Landscape)
      worksheet_set_landscape(sheet);
    else
      worksheet_set_portrait(sheet);
    worksheet_fit_to_pages(sheet, 1, 0);
  }

  // The cells, row by row as they were gathered.
  {
    TCellReplay replay(sheet, book.formats, book.columnOf, ownRowPoints);
    book.cells->CopyTo(replay);
    replay.Finish();
  }
  book.columnOf.clear();
  book.cells = std::make_unique<TzrSpillBuffer>();

  // The pictures: the anchor's cell, and where in it the picture starts.
  const TzrSheetColumns columns = SheetColumns(options);
  const double rowPixels = rowPoints * 96.0 / 72.0;
  auto rowPixelsOf = [&](int row) {
    const auto it = rowHeights.find(row);
    return it != rowHeights.end() ? it->second : rowPixels;
  };
  for (const TPicture& picture : sheetPictures_) {
    // The column and the distance into it, on the worksheet's real columns as the .xls
    // writer takes them; the row and its fraction as the .xls anchors it.
    const TzrSheetPlace place = columns.Place(picture.X);
    const QImage image = QImage::fromData(reinterpret_cast<const uchar*>(picture.Png.data()), int(picture.Png.size()));
    if (image.isNull()) continue;
    lxw_image_options placing{};
    placing.x_offset = int32_t(std::clamp(std::lround(place.Offset), 0l, std::max(0l, std::lround(columns.Width(place.Cell)) - 1)));
    placing.y_offset = int32_t(std::lround(picture.RowFraction * rowPixelsOf(picture.Row)));
    placing.x_scale = picture.Width / image.width();
    placing.y_scale = picture.Height / image.height();
    Check(worksheet_insert_image_buffer_opt(sheet, lxw_row_t(picture.Row), lxw_col_t(std::min(place.Cell, kXlsxMaxColumn)),
                                            reinterpret_cast<const unsigned char*>(picture.Png.data()),
                                            picture.Png.size(), &placing),
          "a picture");
  }
  // The settings' background picture goes on the rows after the worksheet's last page, as the
  // .xls writer places it: there it covers no cell. (A worksheet's own background would be
  // tiled behind the cells, but libxlsxwriter 1.1.4 then names the sheet's first picture's file
  // for it.)
  if (!book.backgroundPng.empty()) {
    lxw_image_options placing{};
    const auto row = lxw_row_t(std::clamp(std::nearbyint(Grid().SheetRowBase), 0.0, double(MaxRow())));
    Check(worksheet_insert_image_buffer_opt(sheet, row, 0, reinterpret_cast<const unsigned char*>(book.backgroundPng.data()),
                                            book.backgroundPng.size(), &placing),
          "the background picture");
  }
  sheetPictures_.clear();
  return valid;
}

void TzrXlsxExportFilter::ShowCellNotice() {
  if (cutCount_ == 0) return;
  std::string list;
  for (const std::string& text : cutCells_) list += (list.empty() ? "\"" : ", \"") + text + "\"";
  if (cutCount_ > cutCells_.size()) list += ", ...";
  const std::string cells = cutCount_ == 1 ? "1 cell is" : std::to_string(cutCount_) + " cells are";
  MessageDlg("The workbook " + FileName() + " is written, but:\r\n" + cells +
                 " longer than a cell holds (32,767 characters), cut where the \"\xE2\x80\xA6\" stands: " + list + ".",
             mtWarning, mbOK);
}

void TzrXlsxExportFilter::WriteWorkbook() {
  TBook& book = *book_;
  lxw_workbook* workbook = std::exchange(book.workbook, nullptr);
  Check(workbook_close(workbook), "the package");
  TzrFileStream* file = OutputFile();
  if (!file) return;
  // The package, from the file without a name into the output.
  const int fd = book.package.Get();
  std::string chunk(1 << 16, '\0');
  for (off_t at = 0;;) {
    const ssize_t n = pread(fd, chunk.data(), chunk.size(), at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw std::runtime_error("The workbook could not be read back: " + std::string(std::strerror(errno)));
    if (n == 0) break;
    file->Write(std::string_view(chunk.data(), size_t(n)));
    at += n;
  }
  ShowCellNotice();
}

void TzrXlsxExportFilter::CloseWorkbook() {
  book_.reset();
  pagePictures_.clear();
  sheetPictures_.clear();
}

}  // namespace zandrel
