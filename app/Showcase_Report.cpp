// SPDX-License-Identifier: MIT
// The showcase report: its rows, its pictures (drawn here, so the report needs no files), its
// three pages of controls, and the export options it is saved with.
#include "app/Showcase_Report.h"

#include "export/DocumentExport.h"
#include "export/excel/ExcelExport.h"
#include "platform/Graphics.h"
#include "platform/Jpeg.h"

namespace zandrel {

namespace {

// Builds a landscape report in code and adjusts export settings for as long as it is being saved.
// The constructor fills Data, points Report at it, sizes the five bands and then runs the Build
// helpers, which place controls through AddShape, AddImage and AddShowcaseLabel at fixed positions
// in tenths of a millimetre. Title and summary controls hold fixed content, while the detail texts
// read their fields from Data. ShowcaseFreeArea gives the room left under the controls of
// BuildLinesAndLinks, so the two must change together. TShowcaseExportOptions works apart from the
// form, on a settings object the caller passes in.
constexpr double kMm = 10;  // report units per millimetre

// Landscape A4 with 10 mm margins: 277 x 190 mm to print on.
constexpr double kMargin = 10 * kMm;
// Header and footer heights come off the room for the other bands: 2100 - 200 - 150 - 80 leaves
// 1670 units, or 167 mm. Raising either one shrinks kPageBandHeight and, through it, the free area
// on page 3.
constexpr double kHeaderHeight = 15 * kMm;
constexpr double kFooterHeight = 8 * kMm;
// A page-high band: the title and the summary each fill their page, so the rows get page 2.
constexpr double kPageBandHeight = 2100 - 2 * kMargin - kHeaderHeight - kFooterHeight;
// Five rows take 5 x 220 = 1100 of the 1670 units between header and footer. Seven rows would
// still fit (1540), an eighth would not (1760).
constexpr double kRowHeight = 22 * kMm;

// Blue is the high byte: 0xFFF4E8 is blue FF, green F4, red E8. Read as RGB it would be a pale
// cream instead.
constexpr TColor kPaleBlue = 0xFFF4E8;   // 0x00BBGGRR
constexpr TColor kPaleGreen = 0xE8F8E8;
constexpr TColor kOrange = 0x0080FF;

TFont ShowcaseFont(int size, TFontStyles style = {}, TColor color = clBlack) {
  TFont font("Arial", size, style);
  font.SetColor(color);
  return font;
}


// The size is left, top, width and height in report units, relative to the band. The returned
// reference lets a caller set what has no parameter here, as RoundFactor is set for the rounded
// rectangle.
TQRShape& AddShape(TQRCustomBand& band, const char* name, TQRShapeType kind, TQRSize size, TBrush brush,
                   TPen pen) {
  TQRShape& shape = band.Add<TQRShape>(name);
  shape.Shape = kind;
  shape.Size = size;
  shape.Brush = brush;
  shape.Pen = pen;
  return shape;
}

// Callers pass temporaries such as Landscape(), which last until the end of the calling statement,
// so the graphic may be used during this call but not kept by address.
TQRImage& AddImage(TQRCustomBand& band, const char* name, const TGraphic& graphic, TQRSize size,
                   bool stretch, bool center) {
  TQRImage& image = band.Add<TQRImage>(name);
  image.Picture.SetGraphic(&graphic);
  image.Size = size;
  image.Stretch = stretch;
  image.Center = center;
  return image;
}

// A small landscape: sky, sun, hills. Drawn in 24 bits and stored as JPEG, as a photo would be.
TBitmap Landscape() {
  TBitmap bitmap(240, 160, pf24bit);
  TCanvas& canvas = bitmap.Canvas();
  for (int y = 0; y < 100; ++y) {
    // The sky fades down the rows with blue held at 255: row 0 has shade 255 and gives 0xFFFF7F,
    // row 99 has shade 156 and gives 0xFF9C4E. Green is the shade itself and red is half of it.
    const int shade = 255 - y;
    canvas.Brush = TBrush{TColor(0xFF0000 | (uint32_t(shade) << 8) | uint32_t(shade / 2)), bsSolid};
    canvas.FillRect(TRect{0, y, 240, y + 1});
  }
  canvas.Brush = TBrush{clYellow, bsSolid};
  canvas.Pen = TPen{kOrange, 2};
  canvas.Ellipse(170, 15, 215, 60);
  canvas.Brush = TBrush{clGreen, bsSolid};
  canvas.Pen = TPen{clGreen, 1};
  // The hills are ellipses that run past the bitmap's edges. This one spans rows 80 to 240 of a
  // bitmap 160 high, so its centre lies on the bottom edge and just the upper half shows.
  canvas.Ellipse(-60, 80, 140, 240);
  canvas.Brush = TBrush{0x30A030, bsSolid};
  canvas.Ellipse(80, 95, 320, 260);
  TBitmap photo;
  // Encoding at quality 85 and loading the bytes into a second bitmap makes the result a JPEG
  // picture; returning the drawn bitmap would give the report a second plain bitmap instead.
  photo.LoadFromBytes(BitmapToJpeg(bitmap, 85));
  return photo;
}

// A chequered badge in 256 colours: a bitmap below 24 bits per pixel.
TBitmap Badge() {
  TBitmap bitmap(96, 96, pf24bit);
  TCanvas& canvas = bitmap.Canvas();
  for (int row = 0; row < 4; ++row)
    for (int column = 0; column < 4; ++column) {
      // An even sum of row and column gives aqua and an odd one navy, so (0,0) is aqua and (0,1)
      // navy. Four squares of 24 pixels fill the 96 pixel side exactly.
      canvas.Brush = TBrush{(row + column) % 2 ? clNavy : clAqua, bsSolid};
      canvas.FillRect(TRect{column * 24, row * 24, column * 24 + 24, row * 24 + 24});
    }
  canvas.Brush = TBrush{clRed, bsSolid};
  canvas.Pen = TPen{clWhite, 3};
  canvas.Ellipse(24, 24, 72, 72);
  // The reduction to 8 bits comes last, so all drawing above is done in full colour and converted
  // once.
  bitmap.SetPixelFormat(pf8bit);
  return bitmap;
}

// A vector drawing: the records a metafile holds (rectangles, an ellipse, lines, text and a
// stretched bitmap).
TMetafile Diagram() {
  TMetafile metafile(200, 140);
  TCanvas& canvas = metafile.Canvas();
  canvas.Brush = TBrush{0xF0F0F0, bsSolid};
  canvas.Pen = TPen{clBlack, 1};
  canvas.Rectangle(0, 0, 200, 140);
  canvas.Brush = TBrush{clBlue, bsSolid};
  canvas.Rectangle(15, 70, 45, 125);
  canvas.Brush = TBrush{clRed, bsSolid};
  canvas.Rectangle(55, 45, 85, 125);
  canvas.Brush = TBrush{clGreen, bsSolid};
  canvas.Rectangle(95, 20, 125, 125);
  canvas.Pen = TPen{clMaroon, 2};
  // The base line at y 125 is where the three bars end. The line drawn after it passes over the
  // bars' centres (x 30, 70, 110) 5 units above each top: 65, 40 and 15 over tops at 70, 45 and
  // 20.
  canvas.MoveTo(10, 125);
  canvas.LineTo(190, 125);
  canvas.MoveTo(30, 65);
  canvas.LineTo(70, 40);
  canvas.LineTo(110, 15);
  canvas.Brush = TBrush{clYellow, bsSolid};
  canvas.Pen = TPen{clBlack, 1};
  canvas.Ellipse(135, 20, 190, 75);
  // A clear brush keeps the text from painting a filled box behind its letters.
  canvas.Brush = TBrush{clWhite, bsClear};
  canvas.Font = ShowcaseFont(9, fsBold, clNavy);
  canvas.TextOut(138, 85, "Q1-Q3");
  // The 96 x 96 badge is squeezed into 48 x 32, so the metafile also holds a bitmap scaled
  // differently in each direction.
  canvas.StretchDraw(TRect{140, 100, 188, 132}, Badge());
  return metafile;
}

// Both bands are 277 mm wide. The rule's box ends at 14 mm, inside the 15 mm header, and the
// footer text ends at 7 mm, inside the 8 mm footer.
void BuildHeaderAndFooter(TShowcase_Report& form) {
  TQRCustomBand& header = form.PageHeaderBand;
  AddShowcaseLabel(header, "HeaderTitle", "Zandrel showcase", 0, 1 * kMm, 120 * kMm, ShowcaseFont(16, fsBold, clNavy));
  AddShowcaseLabel(header, "HeaderNote", "Every item kind in every export format", 140 * kMm, 3 * kMm, 137 * kMm,
           ShowcaseFont(10, fsItalic, clGray), taRightJustify);
  AddShape(header, "HeaderRule", qrsHorLine, {0, 11 * kMm, 277 * kMm, 3 * kMm}, TBrush{clWhite, bsClear},
           TPen{clNavy, 2});
  AddShowcaseLabel(form.PageFooterBand, "FooterText", "Made with Zandrel's PDF, Excel and RTF writers", 0, 1 * kMm,
           277 * kMm, ShowcaseFont(8, {}, clGray), taCenter);
}

// Page 1: pictures and shapes.
void BuildPicturesAndShapes(TQRCustomBand& band) {
  const TFont section = ShowcaseFont(12, fsBold, clNavy);
  const TFont caption = ShowcaseFont(9);
  AddShowcaseLabel(band, "PicturesTitle", "Pictures", 0, 0, 100 * kMm, section);
  // The bitmap is 240 x 160 and the box 60 x 40 mm, both 3:2, so stretching does not distort it.
  AddImage(band, "JpegImage", Landscape(), {0, 8 * kMm, 60 * kMm, 40 * kMm}, true, false);
  AddShowcaseLabel(band, "JpegCaption", "JPEG photo, stretched", 0, 49 * kMm, 60 * kMm, caption);
  // Centred without stretching, unlike its two neighbours, so the badge is placed in the box at
  // its own size.
  AddImage(band, "BitmapImage", Badge(), {70 * kMm, 8 * kMm, 40 * kMm, 40 * kMm}, false, true);
  AddShowcaseLabel(band, "BitmapCaption", "256-colour bitmap, centred", 70 * kMm, 49 * kMm, 50 * kMm, caption);
  AddImage(band, "MetafileImage", Diagram(), {125 * kMm, 8 * kMm, 60 * kMm, 40 * kMm}, true, false);
  AddShowcaseLabel(band, "MetafileCaption", "Metafile drawing", 125 * kMm, 49 * kMm, 60 * kMm, caption);

  AddShowcaseLabel(band, "ShapesTitle", "Shapes, pens and brushes", 0, 60 * kMm, 100 * kMm, section);
  AddShape(band, "Rectangle", qrsRectangle, {0, 68 * kMm, 45 * kMm, 28 * kMm}, TBrush{clAqua, bsSolid},
           TPen{clBlack, 1});
  AddShowcaseLabel(band, "RectangleCaption", "Rectangle, solid fill", 0, 97 * kMm, 45 * kMm, caption);
  TQRShape& round = AddShape(band, "RoundRect", qrsRoundRect, {55 * kMm, 68 * kMm, 45 * kMm, 28 * kMm},
                             TBrush{clPurple, bsFDiagonal}, TPen{clNavy, 2, psDash});
  round.RoundFactor = 0.2;
  AddShowcaseLabel(band, "RoundRectCaption", "Rounded, hatched, dashed pen", 55 * kMm, 97 * kMm, 50 * kMm, caption);
  AddShape(band, "Ellipse", qrsCircle, {110 * kMm, 68 * kMm, 45 * kMm, 28 * kMm}, TBrush{clGreen, bsCross},
           TPen{clRed, 5});
  AddShowcaseLabel(band, "EllipseCaption", "Ellipse, cross hatch, 5-pixel pen", 110 * kMm, 97 * kMm, 55 * kMm, caption);

  struct Hatch {
    const char* name;
    const char* caption;
    TBrushStyle style;
    TPenStyle pen;
  };
  static constexpr Hatch kHatches[] = {
      {"HatchHorizontal", "Horizontal", bsHorizontal, psSolid},
      {"HatchVertical", "Vertical", bsVertical, psDot},
      {"HatchBackward", "Backward diagonal", bsBDiagonal, psDashDot},
      {"HatchDiagonalCross", "Diagonal cross", bsDiagCross, psDashDotDot},
  };
  // Left edges fall at 170, 197, 224 and 251 mm. The last caption is 26 mm wide and ends at 277,
  // the full printable width, so a fifth hatch would not fit in this row.
  double left = 170 * kMm;
  for (const Hatch& hatch : kHatches) {
    AddShape(band, hatch.name, qrsRectangle, {left, 68 * kMm, 24 * kMm, 28 * kMm}, TBrush{clMaroon, hatch.style},
             TPen{clBlack, 1, hatch.pen});
    AddShowcaseLabel(band, (std::string(hatch.name) + "Caption").c_str(), hatch.caption, left, 97 * kMm, 26 * kMm,
             ShowcaseFont(7));
    left += 27 * kMm;
  }

  AddShowcaseLabel(band, "TextTitle", "Framed, coloured and aligned text", 0, 108 * kMm, 120 * kMm, section);
  // The coloured box is a shape under a transparent label, so every format shows it.
  AddShape(band, "NoteBox", qrsRectangle, {0, 116 * kMm, 90 * kMm, 10 * kMm}, TBrush{clYellow, bsSolid},
           TPen{clRed, 2});
  AddShowcaseLabel(band, "NoteText", "Framed note: red on yellow", 3 * kMm, 118 * kMm, 85 * kMm,
           ShowcaseFont(11, fsBold, clRed));
  TQRLabel& framed = AddShowcaseLabel(band, "FramedLabel", "A label with its own blue frame", 100 * kMm, 118 * kMm,
                              80 * kMm, ShowcaseFont(10, fsUnderline, clBlue));
  framed.Frame = TQRFrame{clBlue, true, true, true, true, psSolid, 1};
  // AddShowcaseLabel makes every label transparent; that has to be turned off here for the pale
  // blue background to show.
  framed.Transparent = false;
  framed.Color = kPaleBlue;
  AddShowcaseLabel(band, "LeftText", "Left-aligned", 0, 132 * kMm, 90 * kMm, ShowcaseFont(10));
  AddShowcaseLabel(band, "CentredText", "Centred text", 93 * kMm, 132 * kMm, 90 * kMm, ShowcaseFont(10, fsItalic),
           taCenter);
  AddShowcaseLabel(band, "RightText", "Right-aligned 1 234,50", 187 * kMm, 132 * kMm, 90 * kMm,
           ShowcaseFont(10, fsBold), taRightJustify);
  AddShowcaseLabel(band, "CzechText", "Česky: Příliš žluťoučký kůň úpěl ďábelské ódy.", 0, 142 * kMm, 277 * kMm,
           ShowcaseFont(11, {}, clMaroon));
  AddShowcaseLabel(band, "CyrillicText", "По-русски: Съешь же ещё этих мягких французских булок.", 0, 150 * kMm,
           277 * kMm, ShowcaseFont(11, {}, clTeal));
}

// Page 2: one card per row.
void BuildRows(TShowcase_Report& form) {
  TQRCustomBand& band = form.DetailBand;
  struct Field {
    const char* name;
    const char* field;
    double left, top, width;
    TFont font;
    TAlignment alignment;
  };
  const Field fields[] = {
      {"RowName", "Name", 0, 2 * kMm, 90 * kMm, ShowcaseFont(12, fsBold), taLeftJustify},
      {"RowCity", "City", 95 * kMm, 2 * kMm, 80 * kMm, ShowcaseFont(10), taCenter},
      {"RowPhone", "Phone", 0, 10 * kMm, 90 * kMm, ShowcaseFont(9, {}, clGray), taLeftJustify},
      {"RowAmount", "Amount", 180 * kMm, 2 * kMm, 55 * kMm, ShowcaseFont(11, fsBold, clNavy), taRightJustify},
      {"RowStatus", "Status", 240 * kMm, 9 * kMm, 35 * kMm, ShowcaseFont(9, fsBold, clWhite), taCenter},
  };
  // Added before the texts so that the white status text, placed 1 mm lower inside this teal box,
  // prints over it. White text without the box would vanish on white paper.
  AddShape(band, "RowStatusBox", qrsRoundRect, {240 * kMm, 8 * kMm, 35 * kMm, 7 * kMm}, TBrush{clTeal, bsSolid},
           TPen{clTeal, 1});
  for (const Field& f : fields) {
    TQRDBText& text = band.Add<TQRDBText>(f.name);
    // A plain pointer: the form keeps ownership of the data set, and DataField picks the column by
    // the name given in the constructor's field list. A renamed field must be changed in both
    // places.
    text.DataSet = form.Data.get();
    text.DataField = f.field;
    text.Size = {f.left, f.top, f.width, 6 * kMm};
    text.Font = f.font;
    text.Alignment = f.alignment;
    text.WordWrap = false;
    text.Transparent = true;
  }
  AddShape(band, "RowRule", qrsHorLine, {0, 19 * kMm, 277 * kMm, 2 * kMm}, TBrush{clWhite, bsClear},
           TPen{clSilver, 1});
}

// Page 3: lines, a hyperlink and a coloured band; the lower part stays free.
void BuildLinesAndLinks(TQRCustomBand& band) {
  const TFont section = ShowcaseFont(12, fsBold, clNavy);
  const TFont caption = ShowcaseFont(9);
  AddShowcaseLabel(band, "LinesTitle", "Lines", 0, 0, 100 * kMm, section);
  struct Line {
    const char* name;
    const char* caption;
    TQRShapeType kind;
    TPen pen;
  };
  const Line lines[] = {
      {"HorLine", "Horizontal line", qrsHorLine, TPen{clBlack, 1}},
      {"VertLine", "Vertical line, 3 pixels", qrsVertLine, TPen{clBlue, 3}},
      {"TopAndBottom", "Top and bottom, dashed", qrsTopAndBottom, TPen{clRed, 1, psDash}},
      {"RightAndLeft", "Right and left, dotted", qrsRightAndLeft, TPen{clGreen, 1, psDot}},
  };
  // The four boxes start at 0, 68, 136 and 204 mm; the last caption, 60 mm wide, ends at 264.
  double left = 0;
  for (const Line& line : lines) {
    AddShape(band, line.name, line.kind, {left, 9 * kMm, 55 * kMm, 20 * kMm}, TBrush{clWhite, bsClear}, line.pen);
    AddShowcaseLabel(band, (std::string(line.name) + "Caption").c_str(), line.caption, left, 31 * kMm, 60 * kMm, caption);
    left += 68 * kMm;
  }
  AddShowcaseLabel(band, "LinkTitle", "Hyperlink", 0, 42 * kMm, 100 * kMm, section);
  // An ordinary label with the address inside its caption and no link target set. It relies on the
  // active hyperlinks option that TShowcaseExportOptions turns on.
  AddShowcaseLabel(band, "LinkText", "More about the office at www.example.org/zandrel today", 0, 50 * kMm, 200 * kMm,
           ShowcaseFont(10, fsUnderline, clBlue));
  AddShowcaseLabel(band, "ColourTitle", "Background", 0, 60 * kMm, 100 * kMm, section);
  // Ends at 68 + 6 = 74 mm. ShowcaseFreeArea starts at 80 mm, so anything added below this must
  // stay above that line or move it.
  AddShowcaseLabel(band, "ColourText",
           "This page's band is pale green in the preview; the exports add the settings' background "
           "colour and picture.",
           0, 68 * kMm, 277 * kMm, ShowcaseFont(10));
}

}  // namespace

// AutoSize is off so that the given width holds; centring and right alignment are then relative to
// that width and not to the text. With wrapping off, the caption stays on one line.
TQRLabel& AddShowcaseLabel(TQRCustomBand& band, const std::string& name, const std::string& caption,
                           double left, double top, double width, const TFont& font, TAlignment alignment) {
  TQRLabel& label = band.Add<TQRLabel>(name);
  label.Caption = caption;
  label.Size = {left, top, width, 6 * kMm};
  label.Font = font;
  label.Alignment = alignment;
  label.AutoSize = false;
  label.WordWrap = false;
  label.Transparent = true;
  return label;
}

// Starts at 800 units and is 1670 - 820 = 850 high, so it ends at 1650, 2 mm above the bottom of
// the summary band.
TShowcaseArea ShowcaseFreeArea() { return {0, 80 * kMm, 277 * kMm, kPageBandHeight - 82 * kMm}; }

TShowcase_Report::TShowcase_Report()
    : Data(std::make_unique<TMemDataSet>(std::vector<TMemDataSet::FieldDef>{
          {"Name", ftString, 40},
          {"City", ftString, 30},
          {"Phone", ftString, 20},
          {"Amount", ftCurrency, 0},
          {"Status", ftString, 12}})),
      Report("Showcase"),
      TitleBand(Report.AddBand("TitleBand", rbTitle)),
      PageHeaderBand(Report.AddBand("PageHeaderBand", rbPageHeader)),
      DetailBand(Report.AddBand("DetailBand", rbDetail)),
      SummaryBand(Report.AddBand("SummaryBand", rbSummary)),
      PageFooterBand(Report.AddBand("PageFooterBand", rbPageFooter)) {
  // Values are text in the order of the field list above, with a decimal point in Amount whatever
  // the row's language.
  Data->AppendRow({"Jiří Dvořák", "Brno", "+420 541 000 111", "1250.50", "Quoted"});
  Data->AppendRow({"Zuzana Černá", "České Budějovice", "+420 387 000 222", "980.00", "Placed"});
  Data->AppendRow({"Анна Петрова", "Москва", "+7 495 000 33 33", "15400.75", "Renewal"});
  Data->AppendRow({"Олег Соколов", "Новосибирск", "+7 383 000 44 44", "7300.00", "Quoted"});
  Data->AppendRow({"Margaret O'Neill", "Cape Town", "+27 21 000 5555", "12.99", "Lapsed"});

  Report.DataSet = Data.get();
  Report.ReportTitle = "Zandrel showcase";
  Report.Page.PaperSize = psA4;
  Report.Page.Orientation = poLandscape;
  Report.Page.TopMargin = Report.Page.BottomMargin = kMargin;
  Report.Page.LeftMargin = Report.Page.RightMargin = kMargin;
  Report.Font = ShowcaseFont(10);
  Report.Frame = TQRFrame{clSilver, true, true, true, true, psSolid, 1};
  // The width depends on paper, orientation and margins, so this must follow those settings: 2970
  // - 200 = 2770 units here, the 277 mm the controls are laid out for.
  for (TQRCustomBand* band : {&TitleBand, &PageHeaderBand, &DetailBand, &SummaryBand, &PageFooterBand})
    band->Size.Width = Report.Page.PrintableWidth();
  TitleBand.Size.Height = kPageBandHeight;
  PageHeaderBand.Size.Height = kHeaderHeight;
  DetailBand.Size.Height = kRowHeight;
  SummaryBand.Size.Height = kPageBandHeight;
  SummaryBand.Color = kPaleGreen;
  PageFooterBand.Size.Height = kFooterHeight;

  BuildHeaderAndFooter(*this);
  BuildPicturesAndShapes(TitleBand);
  BuildRows(*this);
  BuildLinesAndLinks(SummaryBand);
}

// Members are destroyed in reverse order of declaration, so Report goes before Data and its texts
// never point at a data set that is already gone.
TShowcase_Report::~TShowcase_Report() = default;

TPicture ShowcaseBackgroundPicture() {
  TBitmap tile(160, 80, pf24bit);
  TCanvas& canvas = tile.Canvas();
  canvas.Brush = TBrush{0xF4EEE6, bsSolid};
  canvas.FillRect(TRect{0, 0, 160, 80});
  canvas.Pen = TPen{0xE0D4C8, 1};
  // The line runs from the bottom left to the top right corner. When the picture is repeated as
  // tiles, it carries on in the tile diagonally above, giving unbroken stripes.
  canvas.MoveTo(0, 79);
  canvas.LineTo(160, 0);
  canvas.Brush = TBrush{clWhite, bsClear};
  canvas.Font = ShowcaseFont(10, fsBold, 0xD8C8B8);
  canvas.TextOut(30, 30, "ZANDREL");
  TPicture picture;
  picture.SetGraphic(&tile);
  return picture;
}

// The settings as they were before the change. The two spacings are read for Excel settings alone;
// for other formats they keep -1 and are not used.
struct TShowcaseExportOptions::Saved {
  TzrIncludedItems includedItems;
  TColor backgroundColor;
  TPicture backgroundImage;
  int imageDPI;
  bool activeHyperLinks;
  int16_t columnSpacing = -1;
  int32_t rowSpacing = -1;
};

// The old values are copied in the initialiser list, before the body changes anything. The
// settings must outlive this object, and two such objects on one settings object must be destroyed
// in reverse order to bring the first values back.
TShowcaseExportOptions::TShowcaseExportOptions(TzrDocumentExportSettings& settings)
    : settings_(settings),
      saved_(std::make_unique<Saved>(Saved{settings.IncludedItems(), settings.BackgroundColor(),
                                           settings.BackgroundImage(), settings.ImageDPI(),
                                           settings.Preferences().ActiveHyperLinks()})) {
  settings_.SetIncludedItems(TzrIncludedItems::All());
  settings_.SetBackgroundColor(0xFBF8F4);
  settings_.SetBackgroundImage(ShowcaseBackgroundPicture());
  // The main form's report has no pictures, so its configuration may shrink them to nothing
  // (the Excel component's 1 dot per inch); the showcase keeps each picture's own pixels.
  settings_.SetImageDPI(-1);
  // The showcase's web address is meant to be followed.
  settings_.Preferences().SetActiveHyperLinks(true);
  // Pictures and shapes are anchored by their position on the page; the main form's compact
  // table rows would pull the text away from them, so the grid follows positions here.
  if (auto* excel = dynamic_cast<TzrExcelExportSettings*>(&settings_)) {
    // Saved before being overwritten with -1, the value that makes the grid follow positions.
    // Settings of other formats fail the cast and skip this block.
    saved_->columnSpacing = excel->Formatting().ColumnSpacing();
    saved_->rowSpacing = excel->Formatting().RowSpacing();
    excel->Formatting().SetColumnSpacing(-1);
    excel->Formatting().SetRowSpacing(-1);
  }
}

TShowcaseExportOptions::~TShowcaseExportOptions() {
  settings_.SetIncludedItems(saved_->includedItems);
  settings_.SetBackgroundColor(saved_->backgroundColor);
  settings_.SetBackgroundImage(saved_->backgroundImage);
  settings_.SetImageDPI(saved_->imageDPI);
  settings_.Preferences().SetActiveHyperLinks(saved_->activeHyperLinks);
  // The cast gives the same answer as in the constructor because the object is the same, so the
  // spacings written back are the ones that were read there.
  if (auto* excel = dynamic_cast<TzrExcelExportSettings*>(&settings_)) {
    excel->Formatting().SetColumnSpacing(saved_->columnSpacing);
    excel->Formatting().SetRowSpacing(saved_->rowSpacing);
  }
}

}  // namespace zandrel
