// SPDX-License-Identifier: MIT
// Indirect objects, the cross-reference table and the trailer.
#include "export/pdf/PdfObjects.h"

#include <charconv>

#include "export/pdf/PdfFormat.h"

namespace zandrel {

namespace pdf {

namespace {

void AppendPadded(std::string& text, uint64_t value, int width) {
  char digits[24];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
  for (int n = int(end - digits); n < width; ++n) text += '0';
  text.append(digits, end);
}

}  // namespace

std::string ObjectRef(int n) { return std::to_string(n) + " 0 R"; }

void TPdfObjectWriter::RecordOffset(uint64_t offset, int n) {
  if (n < 0) return;
  if (size_t(n) >= offsets_.size()) offsets_.resize(size_t(n) + 1, kUnwritten);
  offsets_[size_t(n)] = offset;
}

void TPdfObjectWriter::WriteObject(std::string_view body, int n, bool withEnd) {
  std::string text = std::to_string(n);
  text += " 0 obj\r\n";
  if (n != 4 && body.find("\r\n") != std::string_view::npos) {
    text += "<<\r\n";
    text += body;
    text += "\r\n>>";
  } else {
    text += body;
  }
  text += "\r\n";
  if (withEnd) text += "endobj\r\n";
  RecordOffset(out_.Size(), n);
  out_.Write(text);
}

void TPdfObjectWriter::WriteStreamObject(std::string_view dictionary, int n, std::string_view data) {
  WriteObject(dictionary, n, false);
  out_.Write("stream\r\n");
  out_.Write(data);
  out_.Write("\r\nendstream\r\nendobj\r\n");
}

std::vector<int> TPdfObjectWriter::UnwrittenObjects() const {
  std::vector<int> missing;
  for (int k = 1; k <= counter_; ++k)
    if (size_t(k) >= offsets_.size() || offsets_[size_t(k)] == kUnwritten) missing.push_back(k);
  return missing;
}

void TPdfObjectWriter::WriteXrefAndTrailer(int encryptObject, std::string_view fileId) {
  const uint64_t xref = out_.Size();
  const int size = counter_ + 1;
  std::string text = "xref\r\n0 " + std::to_string(size) + "\r\n0000000000 65535 f\r\n";
  text.reserve(text.size() + size_t(size) * 20 + 128);
  for (int k = 1; k < size; ++k) {
    uint64_t offset = size_t(k) < offsets_.size() ? offsets_[size_t(k)] : kUnwritten;
    if (offset == kUnwritten) {
      // A number nobody wrote: a free entry keeps the table readable.
      text += "0000000000 00001 f\r\n";
      continue;
    }
    AppendPadded(text, offset, 10);
    text += " 00000 n\r\n";
  }
  text += "trailer\r\n<<\r\n/Root " + ObjectRef(1) + "/Info " + ObjectRef(3) + "/Size " +
          std::to_string(size);
  // Readers require an identifier in an encrypted file. The 40-bit handler's is empty, which
  // puts no bytes into its key, so the key stays a function of the passwords and permissions.
  if (encryptObject > 0) {
    const std::string id = PdfHexText(fileId);
    text += "/Encrypt " + ObjectRef(encryptObject) + "/ID [<" + id + "><" + id + ">]\r\n";
  }
  text += ">>\r\nstartxref\r\n" + std::to_string(xref) + "\r\n%%EOF";
  out_.Write(text);
}

}  // namespace pdf

}  // namespace zandrel
