// MD5 (RFC 1321), RC4 and the PDF standard security handler's key setup and object keys.
#include "export/pdf/PdfCrypto.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "export/pdf/PdfFormat.h"
#include "export/pdf/PdfConstants.h"
#include "platform/AsciiText.h"

namespace pdf {

namespace {

// Clears memory that held key material; the compiler may not drop it as a dead store.
void Wipe(void* data, size_t length) {
  volatile uint8_t* p = static_cast<volatile uint8_t*>(data);
  while (length--) *p++ = 0;
}

constexpr uint32_t RotateLeft(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

constexpr uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613,
    0xfd469501, 0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193,
    0xa679438e, 0x49b40821, 0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d,
    0x02441453, 0xd8a1e681, 0xe7d3fbc8, 0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed,
    0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a, 0xfffa3942, 0x8771f681, 0x6d9d6122,
    0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70, 0x289b7ec6, 0xeaa127fa,
    0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665, 0xf4292244,
    0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb,
    0xeb86d391};
constexpr int kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                            5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                            4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                            6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

}  // namespace

TMD5::~TMD5() { Wipe(this, sizeof(*this)); }

void TMD5::Reset() {
  state_[0] = 0x67452301;
  state_[1] = 0xefcdab89;
  state_[2] = 0x98badcfe;
  state_[3] = 0x10325476;
  bitCount_ = 0;
  std::memset(buffer_, 0, sizeof buffer_);
}

void TMD5::Transform(const uint8_t block[64]) {
  uint32_t x[16];
  for (int i = 0; i < 16; ++i)
    x[i] = uint32_t(block[i * 4]) | uint32_t(block[i * 4 + 1]) << 8 |
           uint32_t(block[i * 4 + 2]) << 16 | uint32_t(block[i * 4 + 3]) << 24;
  uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
  for (int i = 0; i < 64; ++i) {
    uint32_t f;
    int g;
    if (i < 16) {
      f = (b & c) | (~b & d);
      g = i;
    } else if (i < 32) {
      f = (b & d) | (c & ~d);
      g = (5 * i + 1) % 16;
    } else if (i < 48) {
      f = b ^ c ^ d;
      g = (3 * i + 5) % 16;
    } else {
      f = c ^ (b | ~d);
      g = (7 * i) % 16;
    }
    uint32_t next = b + RotateLeft(a + f + kSine[i] + x[g], kShift[i]);
    a = d;
    d = c;
    c = b;
    b = next;
  }
  state_[0] += a;
  state_[1] += b;
  state_[2] += c;
  state_[3] += d;
  Wipe(x, sizeof x);
}

void TMD5::Update(const void* data, size_t length) {
  const uint8_t* in = static_cast<const uint8_t*>(data);
  size_t used = size_t(bitCount_ / 8 % 64);
  bitCount_ += uint64_t(length) * 8;
  if (used) {
    size_t take = std::min(length, 64 - used);
    std::memcpy(buffer_ + used, in, take);
    in += take;
    length -= take;
    if (used + take < 64) return;
    Transform(buffer_);
  }
  for (; length >= 64; in += 64, length -= 64) Transform(in);
  if (length) std::memcpy(buffer_, in, length);
}

TMD5::Digest TMD5::Final() {
  uint8_t lengthBytes[8];
  for (int i = 0; i < 8; ++i) lengthBytes[i] = uint8_t(bitCount_ >> (8 * i));
  size_t used = size_t(bitCount_ / 8 % 64);
  static const uint8_t pad[64] = {0x80};
  Update(pad, used < 56 ? 56 - used : 120 - used);
  Update(lengthBytes, 8);
  Digest digest;
  for (int i = 0; i < 4; ++i)
    for (int k = 0; k < 4; ++k) digest[i * 4 + k] = uint8_t(state_[i] >> (8 * k));
  Wipe(state_, sizeof state_);
  Wipe(buffer_, sizeof buffer_);
  Reset();
  return digest;
}

TMD5::Digest TMD5::Of(std::string_view data) {
  TMD5 md5;
  md5.Update(data);
  return md5.Final();
}

TRC4::TRC4(const uint8_t* key, size_t length) {
  if (length < 1 || length > 256) throw std::invalid_argument(sRC4InvalidKeyLength);
  for (int k = 0; k < 256; ++k) s_[k] = uint8_t(k);
  uint8_t j = 0;
  for (int k = 0; k < 256; ++k) {
    j = uint8_t(j + s_[k] + key[k % length]);
    std::swap(s_[k], s_[j]);
  }
}

TRC4::~TRC4() { Wipe(this, sizeof(*this)); }

void TRC4::Crypt(uint8_t* data, size_t length) {
  uint8_t i = i_, j = j_;
  for (size_t n = 0; n < length; ++n) {
    i = uint8_t(i + 1);
    j = uint8_t(j + s_[i]);
    std::swap(s_[i], s_[j]);
    data[n] ^= s_[uint8_t(s_[i] + s_[j])];
  }
  i_ = i;
  j_ = j;
}

std::string TrimPassword(std::string_view password) { return std::string(TrimBlanks(password)); }

}  // namespace pdf

using namespace pdf;

const TzrPDFEncrypt::Value32& TzrPDFEncrypt::Padding() {
  static const Value32 padding = {0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E,
                                  0x56, 0xFF, 0xFA, 0x01, 0x08, 0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68,
                                  0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};
  return padding;
}

TzrPDFEncrypt::Value32 TzrPDFEncrypt::PadPassword(std::string_view password) {
  Value32 padded;
  size_t used = std::min<size_t>(password.size(), 32);
  std::memcpy(padded.data(), password.data(), used);
  std::memcpy(padded.data() + used, Padding().data(), 32 - used);
  return padded;
}

TzrPDFEncrypt::~TzrPDFEncrypt() { Wipe(key_.data(), key_.size()); }

int32_t TzrPDFEncrypt::P() const { return int32_t(uint32_t(p0_) | 0xFFFFFF00u); }

void TzrPDFEncrypt::Setup(TzrUserPermissions permissions, std::string_view ownerPassword,
                          std::string_view userPassword) {
  p0_ = 192;
  if (permissions.Contains(AllowPrint)) p0_ |= 4;
  if (permissions.Contains(AllowModify)) p0_ |= 8;
  if (permissions.Contains(AllowCopy)) p0_ |= 16;

  Value32 ownerPadded = PadPassword(ownerPassword.empty() ? userPassword : ownerPassword);
  Value32 userPadded = PadPassword(userPassword);

  TMD5::Digest ownerDigest = TMD5::Of({reinterpret_cast<const char*>(ownerPadded.data()), 32});
  o_ = userPadded;
  TRC4(ownerDigest.data(), 5).Crypt(o_.data(), o_.size());

  TMD5 md5;
  md5.Update(userPadded.data(), 32);
  md5.Update(o_.data(), 32);
  const uint8_t permissionBytes[4] = {p0_, 255, 255, 255};
  md5.Update(permissionBytes, 4);
  TMD5::Digest keyDigest = md5.Final();
  std::memcpy(key_.data(), keyDigest.data(), key_.size());

  u_ = Padding();
  TRC4(key_.data(), key_.size()).Crypt(u_.data(), u_.size());

  Wipe(ownerPadded.data(), 32);
  Wipe(userPadded.data(), 32);
  Wipe(ownerDigest.data(), ownerDigest.size());
  Wipe(keyDigest.data(), keyDigest.size());
}

void TzrPDFEncrypt::EncryptStream(char* data, size_t length, int objectNumber) const {
  uint8_t objectKey[10];
  std::memcpy(objectKey, key_.data(), 5);
  objectKey[5] = uint8_t(objectNumber);
  objectKey[6] = uint8_t(objectNumber >> 8);
  objectKey[7] = uint8_t(objectNumber >> 16);
  objectKey[8] = 0;  // generation 0
  objectKey[9] = 0;
  TMD5 md5;
  md5.Update(objectKey, sizeof objectKey);
  TMD5::Digest digest = md5.Final();
  TRC4(digest.data(), 10).Crypt(data, length);
  Wipe(objectKey, sizeof objectKey);
  Wipe(digest.data(), digest.size());
}

std::string TzrPDFEncrypt::EncryptString(std::string_view text, int objectNumber) const {
  std::string result(text);
  EncryptStream(result.data(), result.size(), objectNumber);
  return result;
}
