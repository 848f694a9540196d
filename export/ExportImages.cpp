// SPDX-License-Identifier: MIT
// Image items and shape items as bitmaps, metafiles and JPEG data.
#include "export/ExportImages.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>

#include "export/DocumentExport.h"
#include "platform/Jpeg.h"

namespace zandrel {

namespace {
// Larger bitmaps are refused with a message rather than failing deep inside drawing.
constexpr int64_t kMaxBitmapPixels = int64_t(1) << 28;
}  // namespace

// Each side is tested against 1048576 before the product is formed, so the 64-bit multiplication
// cannot overflow. 16384 x 16384 is exactly the pixel limit and passes; one more column throws.
// Zero and negative sizes pass, so callers clamp them.
void CheckBitmapSize(int64_t width, int64_t height) {
  if (width > 1 << 20 || height > 1 << 20 || (width > 0 && height > 0 && width * height > kMaxBitmapPixels))
    throw std::runtime_error("The picture is too large to convert: " + std::to_string(width) + " x " +
                             std::to_string(height) + " pixels");
}

// Negative sizes and NaN fail the comparison and give 0. The cap at 1e15 keeps the conversion to
// int64_t defined, yet is far above what CheckBitmapSize accepts, so a huge size still ends in its
// exception.
int64_t PixelCount(double size) { return size > 0 ? int64_t(std::nearbyint(std::min(size, 1e15))) : 0; }

namespace {

// Checked first, so the conversion to int below cannot overflow.
void SetBitmapSize(TBitmap& bitmap, int64_t width, int64_t height) {
  CheckBitmapSize(width, height);
  bitmap.SetSize(int(std::max<int64_t>(width, 0)), int(std::max<int64_t>(height, 0)));
}

void FillWhite(TCanvas& canvas, int width, int height) {
  canvas.Brush = TBrush{clWhite, bsSolid};
  canvas.FillRect(TRect{0, 0, width, height});
}


// A size of 72 counts as one inch: 100 at resolution 144 gives 200 pixels. A resolution of -1
// would give 0, so callers handle that value before scaling.
int64_t ScaledSize(int resolution, int size) { return PixelCount(double(resolution) * size / 72.0); }

}  // namespace

// Resizes the target bitmap before drawing, so the graphic must not be that same bitmap. A null
// graphic leaves the target untouched.
void ScaleToDPI(const TGraphic* graphic, int resolution, TBitmap& bitmap) {
  if (!graphic) return;
  SetBitmapSize(bitmap, ScaledSize(resolution, graphic->Width()), ScaledSize(resolution, graphic->Height()));
  if (bitmap.Empty()) return;
  const TRect whole{0, 0, bitmap.Width(), bitmap.Height()};
  if (auto* metafile = dynamic_cast<const TMetafile*>(graphic)) {
    // A metafile is first replayed into another one of the target size, then drawn onto the bitmap
    // unscaled.
    TMetafile scaled(bitmap.Width(), bitmap.Height());
    scaled.Canvas().StretchDraw(whole, *metafile);
    bitmap.Canvas().Draw(0, 0, scaled);
  } else {
    bitmap.Canvas().StretchDraw(whole, *graphic);
  }
}

// The bitmap starts at the picture's own size; only the branch for unstretched pictures changes it
// to the control's. Rich text is settled first, so the placement flags do not affect it.
std::unique_ptr<TBitmap> ImageToBitmap(TzrDocumentExportFilter& filter, TzrImageItem& item) {
  const auto& settings = filter.Settings();
  const int resolution = item.IsRichText ? settings.RichTextDPI() : settings.ImageDPI();
  const TGraphic* graphic = item.Picture.Graphic();

  auto bitmap = std::make_unique<TBitmap>();
  bitmap->SetPixelFormat(settings.ImagePixelFormat());
  if (graphic) SetBitmapSize(*bitmap, graphic->Width(), graphic->Height());
  TCanvas& canvas = bitmap->Canvas();

  if (item.IsRichText) {
    if (resolution == -1) {
      if (graphic) canvas.StretchDraw(TRect{0, 0, bitmap->Width(), bitmap->Height()}, *graphic);
    } else
      ScaleToDPI(graphic, resolution, *bitmap);
    return bitmap;
  }
  if (!graphic) {
    FillWhite(canvas, bitmap->Width(), bitmap->Height());
    return bitmap;
  }
  if (item.AutoSize) {
    // Taken before any rescaling: a 200 x 100 picture sets the box to 200 x 100 even when
    // resolution 144 makes the bitmap 400 x 200.
    item.Box.Width = bitmap->Width();
    item.Box.Height = bitmap->Height();
    if (resolution == -1)
      canvas.Draw(0, 0, *graphic);
    else
      ScaleToDPI(graphic, resolution, *bitmap);
    return bitmap;
  }
  if (!item.Stretch) {
    SetBitmapSize(*bitmap, item.PixelWidth, item.PixelHeight);
    if (item.Center) {
      // A picture larger than the control gets a negative offset and is cropped on both sides:
      // width 140 in a control of 100 starts at -20.
      canvas.Draw((item.PixelWidth - graphic->Width()) / 2, (item.PixelHeight - graphic->Height()) / 2,
                  *graphic);
    } else {
      bitmap->SetTransparent(true);
      FillWhite(canvas, bitmap->Width(), bitmap->Height());
      canvas.Draw(0, 0, *graphic);
    }
    if (resolution != -1) {
      // ScaleToDPI resizes its target, so the composed control image is copied to serve as the
      // source.
      TBitmap copy(*bitmap);
      ScaleToDPI(&copy, resolution, *bitmap);
    }
    return bitmap;
  }
  if (resolution == -1)
    canvas.Draw(0, 0, *graphic);
  else
    ScaleToDPI(graphic, resolution, *bitmap);
  return bitmap;
}

// The metafile has the control's pixel size, and the resolution settings play no part.
std::unique_ptr<TMetafile> ImageToMetafile(TzrDocumentExportFilter& filter, TzrImageItem& item) {
  auto metafile = std::make_unique<TMetafile>(item.PixelWidth, item.PixelHeight);
  TCanvas& canvas = metafile->Canvas();
  const TGraphic* graphic = item.Picture.Graphic();

  // A bitmap goes in as a 24-bit copy, the form every metafile reader can show.
  std::unique_ptr<TBitmap> bitmap24;
  if (auto* bitmap = dynamic_cast<const TBitmap*>(graphic)) {
    bitmap24 = std::make_unique<TBitmap>(*bitmap);
    bitmap24->SetPixelFormat(pf24bit);
    // From here the graphic points into bitmap24, which must live until drawing is done. The
    // item's own picture keeps its pixel format.
    graphic = bitmap24.get();
  }

  if (item.IsRichText) {
    if (graphic) canvas.StretchDraw(TRect{0, 0, graphic->Width(), graphic->Height()}, *graphic);
    return metafile;
  }
  if (!graphic) {
    FillWhite(canvas, metafile->Width(), metafile->Height());
    return metafile;
  }
  if (item.AutoSize) {
    // Here the box takes the control's pixel size, whereas ImageToBitmap takes the picture's.
    item.Box.Width = metafile->Width();
    item.Box.Height = metafile->Height();
    canvas.Draw(0, 0, *graphic);
    return metafile;
  }
  if (!item.Stretch) {
    if (item.Center) {
      canvas.Draw((item.PixelWidth - graphic->Width()) / 2, (item.PixelHeight - graphic->Height()) / 2,
                  *graphic);
      return metafile;
    }
    metafile->SetTransparent(true);
    FillWhite(canvas, metafile->Width(), metafile->Height());
    canvas.Draw(0, 0, *graphic);
    return metafile;
  }
  canvas.Draw(0, 0, *graphic);
  return metafile;
}

std::string BitmapToJPEGStream(const TBitmap& bitmap, int quality) { return BitmapToJpeg(bitmap, quality); }

std::unique_ptr<TBitmap> ShapeToBitmap(TzrDocumentExportFilter& filter, const TzrShapeItem& item,
                                       TPixelFormat pixelFormat, TColor backgroundColor) {
  // Checked as 64-bit counts, before the narrowing to int below.
  CheckBitmapSize(PixelCount(item.PixelWidth), PixelCount(item.PixelHeight));
  const int width = int(PixelCount(item.PixelWidth));
  const int height = int(PixelCount(item.PixelHeight));
  auto bitmap = std::make_unique<TBitmap>(width, height, pixelFormat);
  TCanvas& canvas = bitmap->Canvas();
  // The background goes down before the item's brush and pen are set, because an ellipse or round
  // rectangle leaves the corners uncovered and the pen mode may combine with what is already
  // there.
  canvas.Brush = TBrush{backgroundColor, bsSolid};
  canvas.FillRect(TRect{0, 0, width, height});
  canvas.Brush = item.Brush;
  canvas.Pen = TPen{item.PenColor, item.PenWidth, item.PenStyle, item.PenMode};
  switch (item.Shape) {
    case qrsRectangle: canvas.Rectangle(0, 0, width, height); break;
    case qrsCircle: canvas.Ellipse(0, 0, width, height); break;
    // Both corner extents come from the width alone: a shape 80 pixels wide gets 40 by 40,
    // whatever its height.
    case qrsRoundRect: canvas.RoundRect(0, 0, width, height, width / 2, width / 2); break;
    default: break;  // lines are drawn by the writers themselves
  }
  return bitmap;
}

}  // namespace zandrel
