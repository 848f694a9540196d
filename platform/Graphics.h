// SPDX-License-Identifier: MIT
// Pictures: TGraphic with its two kinds, TBitmap (pixels on a QImage) and TMetafile (drawing
// recorded as a QPicture), TPicture that holds one of them, and TCanvas that draws on either
// with the report's pens, brushes and fonts.
#pragma once

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPen>
#include <QPicture>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Color.h"
#include "platform/Font.h"
#include "platform/Types.h"

class QPainter;
class QRectF;

namespace zandrel {

class TGraphic;

// The pen, brush and font of report drawing, applied to a QPainter.
QPen ToQPen(const TPen& pen);
QBrush ToQBrush(const TBrush& brush);
QColor ToQColor(TColor color);
// A Qt font for a TFont at the screen resolution, so one pixel of Height is one device pixel.
QFont ToQFont(const TFont& font);

// Draws on a bitmap or a metafile. The graphic owns its canvas; drawing is kept open between
// calls and committed whenever the graphic is read (drawn, copied, saved, resized).
class TCanvas {
 public:
  // What the next drawing calls draw with: outlines, fills, text.
  TPen Pen;
  TBrush Brush;
  TFont Font;

  // Fills with the brush, no outline.
  void FillRect(const TRect& rect);
  // Shapes take the box as GDI does: right and bottom are one past the last pixel; the pen
  // draws the outline inside the box, the brush fills it.
  void Rectangle(int x1, int y1, int x2, int y2);
  void Rectangle(const TRect& r) { Rectangle(r.Left, r.Top, r.Right, r.Bottom); }
  void Ellipse(int x1, int y1, int x2, int y2);
  void Ellipse(const TRect& r) { Ellipse(r.Left, r.Top, r.Right, r.Bottom); }
  // x3, y3: width and height of the corner ellipse.
  void RoundRect(int x1, int y1, int x2, int y2, int x3, int y3);
  // Moves the pen's position; draws a line with the pen from there to (x, y), which stops one
  // pixel short of its end as on the screen, and moves the position there.
  void MoveTo(int x, int y);
  void LineTo(int x, int y);
  // Text with the canvas font, top-left at (x, y); the brush fills the text's box unless clear.
  void TextOut(int x, int y, std::string_view utf8);

  // Another graphic at its natural size, and stretched into a box.
  void Draw(int x, int y, const TGraphic& graphic);
  void StretchDraw(const TRect& rect, const TGraphic& graphic);

  // The painter itself for drawing the pens and brushes cannot express (laid-out rich text).
  QPainter& Painter();

 private:
  friend class TBitmap;
  friend class TMetafile;
  class Surface {
   public:
    virtual ~Surface() = default;
    virtual QPainter& OpenPainter() = 0;
    virtual const TGraphic* Owner() const = 0;
  };
  explicit TCanvas(Surface& surface) : surface_(&surface) {}
  Surface* surface_;
  TPoint penPos_;
};

// A picture's content: a bitmap (TBitmap) or a vector drawing (TMetafile).
class TGraphic {
 public:
  virtual ~TGraphic() = default;

  // Its size in pixels; setting one side keeps the other.
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  virtual void SetSize(int width, int height) = 0;
  void SetWidth(int width) { SetSize(width, Height()); }
  void SetHeight(int height) { SetSize(Width(), height); }
  // Nothing to draw: no pixels, or no frame.
  virtual bool Empty() const = 0;
  // Whether parts of it let the background show through.
  bool Transparent() const { return transparent_; }
  virtual void SetTransparent(bool on) { transparent_ = on; }

  // Draws the graphic stretched onto the rectangle (in the painter's coordinates).
  virtual void Draw(QPainter& painter, const QRectF& rect) const = 0;
  // A copy of the same kind, which the caller owns.
  virtual std::unique_ptr<TGraphic> Clone() const = 0;

  // Stored form: BMP file bytes for a bitmap, the recording for a metafile.
  virtual std::string SaveToBytes() const = 0;

 protected:
  // For the kinds of graphic: made and copied only as one of them.
  TGraphic() = default;
  TGraphic(const TGraphic&) = default;
  TGraphic& operator=(const TGraphic&) = default;

 private:
  bool transparent_ = false;
};

// Pixels, drawn on through its Canvas and stored as a device-independent bitmap.
class TBitmap final : public TGraphic {
 public:
  // An empty bitmap, or a white one of that size and format; copies copy the pixels.
  TBitmap();
  TBitmap(int width, int height, TPixelFormat format = pf24bit);
  TBitmap(const TBitmap& other);
  TBitmap& operator=(const TBitmap& other);
  ~TBitmap() override;

  // Its size in pixels.
  int Width() const override;
  int Height() const override;
  // Keeps the pixels that still fit; new pixels are white.
  void SetSize(int width, int height) override;
  // No pixels: zero width or height.
  bool Empty() const override;
  // As TGraphic's; the pixels stay as they are.
  void SetTransparent(bool on) override;
  // With Transparent on, pixels of this colour are not drawn. By default the colour of the
  // bottom-left pixel.
  TColor TransparentColor() const;
  void SetTransparentColor(TColor color) { transparentColor_ = color; }

  // pfDevice and pfCustom read back as pf24bit. Changing the format reduces the pixels to it.
  TPixelFormat PixelFormat() const { return format_; }
  void SetPixelFormat(TPixelFormat format);
  // Bits per pixel of the stored form (1, 4, 8, 16, 24 or 32).
  int BitsPerPixel() const;

  // Draws on the pixels.
  TCanvas& Canvas() { return canvas_; }

  // The pixels as drawn (32 bits per pixel); ToImage gives them in the bitmap's pixel format
  // (Mono, Indexed8 with 16 or 256 entries, RGB555, RGB16, RGB888 or RGB32).
  const QImage& Image() const;
  QImage ToImage() const;
  // Replaces the pixels; the pixel format follows the image's depth.
  void Assign(const QImage& image);
  // The colour of one pixel as drawn; clNone outside the bitmap.
  TColor Pixel(int x, int y) const;

  void Draw(QPainter& painter, const QRectF& rect) const override;
  std::unique_ptr<TGraphic> Clone() const override;
  std::string SaveToBytes() const override;
  // Reads BMP, PNG or JPEG bytes; false (and the bitmap unchanged) when they are none of these.
  bool LoadFromBytes(std::string_view bytes);

 private:
  class BitmapSurface;
  void Commit() const;

  mutable QImage image_;
  TPixelFormat format_ = pf24bit;
  std::optional<TColor> transparentColor_;
  std::unique_ptr<BitmapSurface> surface_;
  TCanvas canvas_;
};

// A vector drawing: the calls made on its Canvas, recorded within a frame.
class TMetafile final : public TGraphic {
 public:
  // An empty drawing, or one with a frame of that size in pixels; copies copy the recording.
  TMetafile();
  TMetafile(int width, int height);
  TMetafile(const TMetafile& other);
  TMetafile& operator=(const TMetafile& other);
  ~TMetafile() override;

  // The frame in pixels at the screen resolution.
  int Width() const override { return width_; }
  int Height() const override { return height_; }
  // Setting the pixel frame sets the millimetre frame to match.
  void SetSize(int width, int height) override;
  // The frame in 0.01 mm.
  int MMWidth() const { return mmWidth_; }
  int MMHeight() const { return mmHeight_; }
  void SetMMSize(int mmWidth, int mmHeight);
  // No frame: zero width or height.
  bool Empty() const override { return width_ <= 0 || height_ <= 0; }
  // Enhanced or Windows form; both are recorded the same way here.
  bool Enhanced() const { return enhanced_; }
  void SetEnhanced(bool on) { enhanced_ = on; }

  // Records drawing calls into the drawing.
  TCanvas& Canvas() { return canvas_; }
  // The recording in frame pixel coordinates; (0, 0) is the frame's top-left corner.
  const QPicture& Picture() const;
  // Drops the recording, keeping the frame.
  void Clear();

  void Draw(QPainter& painter, const QRectF& rect) const override;
  std::unique_ptr<TGraphic> Clone() const override;
  std::string SaveToBytes() const override;
  // Reads what SaveToBytes wrote; false when the bytes are no such recording.
  bool LoadFromBytes(std::string_view bytes);

 private:
  class MetafileSurface;
  void Commit() const;

  mutable QPicture picture_;
  int width_ = 0;
  int height_ = 0;
  int mmWidth_ = 0;
  int mmHeight_ = 0;
  bool enhanced_ = true;
  std::unique_ptr<MetafileSurface> surface_;
  TCanvas canvas_;
};

// Holds at most one graphic, which it owns; copying a picture copies its graphic.
class TPicture {
 public:
  // An empty picture; copies copy the graphic, moves move it.
  TPicture() = default;
  TPicture(const TPicture& other) { Assign(other); }
  TPicture& operator=(const TPicture& other) { Assign(other); return *this; }
  TPicture(TPicture&&) noexcept = default;
  TPicture& operator=(TPicture&&) noexcept = default;

  // Null when the picture holds nothing.
  TGraphic* Graphic() const { return graphic_.get(); }
  // Takes a copy of the graphic; null clears the picture.
  void SetGraphic(const TGraphic* graphic);
  // Takes the graphic over.
  void SetGraphic(std::unique_ptr<TGraphic> graphic) { graphic_ = std::move(graphic); }
  // Copies another picture's graphic, or a graphic; nothing (null) clears the picture.
  void Assign(const TPicture& other);
  void Assign(const TGraphic* graphic) { SetGraphic(graphic); }
  // Empties the picture.
  void Clear() { graphic_.reset(); }

  // The graphic's size; 0 for an empty picture.
  int Width() const { return graphic_ ? graphic_->Width() : 0; }
  int Height() const { return graphic_ ? graphic_->Height() : 0; }
  // True when there is no graphic or the graphic is empty.
  bool Empty() const { return !graphic_ || graphic_->Empty(); }

  // The graphic as a bitmap (or metafile); when it is something else it is replaced by a new,
  // empty one first.
  TBitmap& Bitmap();
  TMetafile& Metafile();
  TBitmap* AsBitmap() const { return dynamic_cast<TBitmap*>(graphic_.get()); }
  TMetafile* AsMetafile() const { return dynamic_cast<TMetafile*>(graphic_.get()); }

  // Stored form: one kind byte ('B' bitmap, 'M' metafile, 0 nothing) and the graphic's bytes.
  std::string SaveToBytes() const;
  bool LoadFromBytes(std::string_view bytes);
  // A BMP, PNG or JPEG file becomes a bitmap. Throws std::runtime_error with a readable
  // message when the file cannot be read.
  void LoadFromFile(const std::string& path);

  // Equal when their stored forms are.
  bool operator==(const TPicture& other) const { return SaveToBytes() == other.SaveToBytes(); }

 private:
  std::unique_ptr<TGraphic> graphic_;
};

}  // namespace zandrel
