// SPDX-License-Identifier: MIT
// JPEG encoding through libjpeg, into memory.
#include "platform/Jpeg.h"

#include <QImage>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <stdexcept>

#include <jpeglib.h>

#include "platform/Graphics.h"

namespace zandrel {

namespace {

// libjpeg's default error handler ends the process; this one jumps back to the encoder.
struct ErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void OnError(j_common_ptr info) {
  auto* errors = reinterpret_cast<ErrorManager*>(info->err);
  (*info->err->format_message)(info, errors->message);
  std::longjmp(errors->jump, 1);
}

void OnMessage(j_common_ptr) {}

// Collects the encoder's output in a string, a block at a time.
struct StringDestination {
  jpeg_destination_mgr base;
  std::string* out;
  static constexpr size_t kBlock = 16384;
};

void InitDestination(j_compress_ptr info) {
  auto* dest = reinterpret_cast<StringDestination*>(info->dest);
  dest->out->resize(StringDestination::kBlock);
  dest->base.next_output_byte = reinterpret_cast<JOCTET*>(dest->out->data());
  dest->base.free_in_buffer = StringDestination::kBlock;
}

boolean EmptyOutputBuffer(j_compress_ptr info) {
  auto* dest = reinterpret_cast<StringDestination*>(info->dest);
  // libjpeg asks for more room only when the whole buffer is full.
  size_t used = dest->out->size();
  dest->out->resize(used + StringDestination::kBlock);
  dest->base.next_output_byte = reinterpret_cast<JOCTET*>(dest->out->data() + used);
  dest->base.free_in_buffer = StringDestination::kBlock;
  return TRUE;
}

void TermDestination(j_compress_ptr info) {
  auto* dest = reinterpret_cast<StringDestination*>(info->dest);
  dest->out->resize(dest->out->size() - dest->base.free_in_buffer);
}

// Kept apart from EncodeJpeg so that no C++ object with a destructor lives in the frame that
// longjmp returns to.
bool Encode(const QImage& rgb, int quality, std::string& out, char* message) {
  jpeg_compress_struct info;
  ErrorManager errors;
  StringDestination dest;
  info.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = OnError;
  errors.base.output_message = OnMessage;
  if (setjmp(errors.jump)) {
    std::copy(errors.message, errors.message + JMSG_LENGTH_MAX, message);
    jpeg_destroy_compress(&info);
    return false;
  }
  jpeg_create_compress(&info);
  dest.base.init_destination = InitDestination;
  dest.base.empty_output_buffer = EmptyOutputBuffer;
  dest.base.term_destination = TermDestination;
  dest.out = &out;
  info.dest = &dest.base;
  info.image_width = JDIMENSION(rgb.width());
  info.image_height = JDIMENSION(rgb.height());
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(rgb.constScanLine(int(info.next_scanline)));
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return true;
}

}  // namespace

std::string EncodeJpeg(const QImage& image, int quality) {
  if (image.isNull() || image.width() <= 0 || image.height() <= 0)
    throw std::runtime_error("Cannot encode an empty picture as JPEG");
  QImage rgb = image.convertToFormat(QImage::Format_RGB888);
  std::string out;
  char message[JMSG_LENGTH_MAX] = {};
  if (!Encode(rgb, std::clamp(quality, 1, 100), out, message))
    throw std::runtime_error(std::string("JPEG encoding failed: ") + message);
  return out;
}

std::string BitmapToJpeg(const TBitmap& bitmap, int quality) {
  return EncodeJpeg(bitmap.ToImage(), quality);
}

}  // namespace zandrel
