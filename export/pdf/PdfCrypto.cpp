// SPDX-License-Identifier: MIT
// MD5 (RFC 1321), RC4 and the PDF standard security handler's key setup and object keys, for
// revisions 2, 3 and 6. AES and SHA-2 come from libcrypto.
#include "export/pdf/PdfCrypto.h"

#include <openssl/evp.h>
#include <sys/random.h>

#include <QString>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "export/pdf/PdfFormat.h"
#include "export/pdf/PdfConstants.h"
#include "export/pdf/PdfObjects.h"
#include "platform/AsciiText.h"

namespace zandrel {

namespace pdf {

namespace {

// Clears memory that held key material; the compiler may not drop it as a dead store.
void Wipe(void* data, size_t length) {
  volatile uint8_t* p = static_cast<volatile uint8_t*>(data);
  while (length--) *p++ = 0;
}

// n must be from 1 to 31, as a shift by 32 is undefined; the entries of kShift run from 4 to 23.
constexpr uint32_t RotateLeft(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// Step i of Transform adds entry i, so the order is part of the algorithm.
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
// One row for each round of 16 steps, indexed by the step number.
constexpr int kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                            5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                            4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                            6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

}  // namespace

TMD5::~TMD5() { Wipe(this, sizeof(*this)); }

// Also called by Final, so an object can take a new message straight after giving a digest;
// Setup128 depends on that.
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
  // Builds the words low byte first by shifts, so the result does not depend on the machine's byte
  // order.
  for (int i = 0; i < 16; ++i)
    x[i] = uint32_t(block[i * 4]) | uint32_t(block[i * 4 + 1]) << 8 |
           uint32_t(block[i * 4 + 2]) << 16 | uint32_t(block[i * 4 + 3]) << 24;
  uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
  for (int i = 0; i < 64; ++i) {
    // f mixes three of the state words and g picks the message word, both by round. Step 17 takes
    // word 6, since 5 * 17 + 1 is 86 and 86 % 16 is 6.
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
    // Computed before the registers move along, because it needs the old a and b.
    uint32_t next = b + RotateLeft(a + f + kSine[i] + x[g], kShift[i]);
    a = d;
    d = c;
    c = b;
    b = next;
  }
  // The block's result is added to the state from before it, which chains the blocks together.
  state_[0] += a;
  state_[1] += b;
  state_[2] += c;
  state_[3] += d;
  // The words may hold password or key bytes.
  Wipe(x, sizeof x);
}

void TMD5::Update(const void* data, size_t length) {
  const uint8_t* in = static_cast<const uint8_t*>(data);
  // The bytes waiting in the buffer follow from the bit count, so the count must be advanced after
  // this line.
  size_t used = size_t(bitCount_ / 8 % 64);
  bitCount_ += uint64_t(length) * 8;
  if (used) {
    // Tops up a part-filled buffer first. With 60 bytes waiting and 10 coming, 4 complete the
    // block and 6 are left for the end of the method.
    size_t take = std::min(length, 64 - used);
    std::memcpy(buffer_ + used, in, take);
    in += take;
    length -= take;
    // The block is still not full, so the input has been used up and waits in the buffer.
    if (used + take < 64) return;
    Transform(buffer_);
  }
  for (; length >= 64; in += 64, length -= 64) Transform(in);
  // The buffer is empty by now, so the rest goes to its start.
  if (length) std::memcpy(buffer_, in, length);
}

TMD5::Digest TMD5::Final() {
  uint8_t lengthBytes[8];
  // The length is saved before padding, because Update counts the padding bytes as well.
  for (int i = 0; i < 8; ++i) lengthBytes[i] = uint8_t(bitCount_ >> (8 * i));
  size_t used = size_t(bitCount_ / 8 % 64);
  static const uint8_t pad[64] = {0x80};
  // Padding leaves exactly 8 bytes of a block for the length. With 3 bytes waiting, 53 are added
  // to reach 56; with 60 waiting, 60 are added to reach 120, filling a second block. At least one
  // byte is added, so the 0x80 marker is present.
  Update(pad, used < 56 ? 56 - used : 120 - used);
  Update(lengthBytes, 8);
  Digest digest;
  // The digest lists the state words low byte first, matching the way Transform reads its input.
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
  // Checked before the key is read: an empty key would make the remainder below divide by zero.
  if (length < 1 || length > 256) throw std::invalid_argument(sRC4InvalidKeyLength);
  for (int k = 0; k < 256; ++k) s_[k] = uint8_t(k);
  uint8_t j = 0;
  for (int k = 0; k < 256; ++k) {
    // A short key is repeated over the 256 steps, and the sum wraps at 256 through the cast.
    j = uint8_t(j + s_[k] + key[k % length]);
    std::swap(s_[k], s_[j]);
  }
}

TRC4::~TRC4() { Wipe(this, sizeof(*this)); }

void TRC4::Crypt(uint8_t* data, size_t length) {
  // The position is kept between calls, so a second call continues the key stream rather than
  // restarting it. Data encrypted on its own needs a new TRC4. The bytes are combined by XOR, so
  // the same operation also decrypts.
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

namespace {

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// One pass of a libcrypto cipher over whole data; `pad` adds (encrypting) PKCS#7 padding.
std::string Cipher(const EVP_CIPHER* cipher, std::string_view key, std::string_view iv, std::string_view data,
                   bool pad) {
  CipherContext context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  // Padding can add up to one 16-byte block; the string is cut to the real length at the end.
  std::string out(data.size() + 16, '\0');
  int written = 0, last = 0;
  // The first failing step ends the chain and throws, and the context is freed on that way out
  // too. An empty iv is passed as null, for the ECB mode, which takes none. Without padding, the
  // data must be a multiple of 16 bytes or the final step fails. The key must have the length the
  // cipher expects, as it is not checked here.
  if (!context ||
      !EVP_EncryptInit_ex(context.get(), cipher, nullptr, reinterpret_cast<const uint8_t*>(key.data()),
                          iv.empty() ? nullptr : reinterpret_cast<const uint8_t*>(iv.data())) ||
      !EVP_CIPHER_CTX_set_padding(context.get(), pad ? 1 : 0) ||
      !EVP_EncryptUpdate(context.get(), reinterpret_cast<uint8_t*>(out.data()), &written,
                         reinterpret_cast<const uint8_t*>(data.data()), int(data.size())) ||
      !EVP_EncryptFinal_ex(context.get(), reinterpret_cast<uint8_t*>(out.data()) + written, &last))
    throw std::runtime_error("The PDF encryption failed in the cryptography library");
  out.resize(size_t(written + last));
  return out;
}

std::string Digest(const EVP_MD* md, std::string_view data) {
  uint8_t out[EVP_MAX_MD_SIZE];
  unsigned length = 0;
  if (!EVP_Digest(data.data(), data.size(), out, &length, md, nullptr))
    throw std::runtime_error("The PDF encryption failed in the cryptography library");
  // The length comes from the algorithm: 32, 48 or 64 bytes for SHA-256, SHA-384 and SHA-512.
  std::string digest(reinterpret_cast<const char*>(out), length);
  Wipe(out, sizeof out);
  return digest;
}

void WipeString(std::string& s) {
  // Overwrites before clearing, since clear by itself leaves the characters in memory.
  Wipe(s.data(), s.size());
  s.clear();
}

std::string_view Bytes(const TzrPDFEncrypt::Value32& v) { return {reinterpret_cast<const char*>(v.data()), v.size()}; }

// The 32-bit /P of revisions 3 and 6 (bits 1-2 clear, 7-8 and 13-32 set).
int32_t LaterP(TzrUserPermissions permissions) {
  // Each permission sets its basic bit and the related later one. Printing alone gives 0xFFFFF8C4,
  // which is -1852. The top bit is set from the start, so the result is negative, as
  // DictionaryEntries expects.
  uint32_t p = 0xFFFFF0C0u;
  if (permissions.Contains(AllowPrint)) p |= 4 | 0x800;
  if (permissions.Contains(AllowModify)) p |= 8 | 0x400;
  if (permissions.Contains(AllowCopy)) p |= 16 | 0x200;
  return int32_t(p);
}

void AppendLE32(std::string& s, int32_t value) {
  // Low byte first, the order in which /P is hashed and encrypted: -1852 becomes C4 F8 FF FF.
  for (int k = 0; k < 4; ++k) s += char(uint32_t(value) >> (8 * k));
}

std::string HexOf(std::string_view bytes) { return "<" + PdfHexText(bytes) + ">"; }

}  // namespace

namespace pdf {

int KeyBits(TzrPDFEncryptionMethod method) {
  switch (method) {
    case emRC4_40: return 40;
    case emRC4_128: return 128;
    case emAES_256: return 256;
  }
  // Reached just for a value outside the enumeration.
  return 40;
}

std::string RandomBytes(size_t count) {
  std::string bytes(count, '\0');
  // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop asks
  // for the rest. Another failure throws, so no key is made from an unfilled buffer.
  for (size_t done = 0; done < count;) {
    const ssize_t n = getrandom(bytes.data() + done, count - done, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error(std::string("No random bytes for the PDF encryption: ") + std::strerror(errno));
    done += size_t(n);
  }
  return bytes;
}

std::string PreparedPassword(std::string_view utf8) {
  // The profile's mappings that matter for typed passwords: every kind of space becomes a
  // space, soft hyphens and joiners vanish, and the text is composed by compatibility.
  QString text;
  for (const QChar c : QString::fromUtf8(utf8.data(), qsizetype(utf8.size()))) {
    const char16_t u = c.unicode();
    if (u == 0x00AD || u == 0x034F || u == 0x1806 || (u >= 0x180B && u <= 0x180D) || u == 0x200B ||
        u == 0x200C || u == 0x200D || u == 0x2060 || (u >= 0xFE00 && u <= 0xFE0F) || u == 0xFEFF)
      continue;
    // A no-break space, for example, becomes a plain one, so both ways of typing it give the same
    // password.
    text += (c.category() == QChar::Separator_Space && u != ' ') ? QChar(' ') : c;
  }
  // Composed before the length is checked, because this can change the number of bytes.
  std::string prepared = text.normalized(QString::NormalizationForm_KC).toStdString();
  if (prepared.size() > 127) {
    // The limit is 127 bytes, but a character is not split. If a three-byte one fills bytes 126 to
    // 128, the cut moves back from 127 to its first byte, and 126 bytes remain.
    size_t cut = 127;
    while (cut > 0 && (uint8_t(prepared[cut]) & 0xC0) == 0x80) --cut;
    prepared.resize(cut);
  }
  return prepared;
}

std::string HashR6(std::string_view password, std::string_view salt, std::string_view userKey) {
  std::string input;
  input.append(password).append(salt).append(userKey);
  std::string k = Digest(EVP_sha256(), input);
  WipeString(input);
  // In round 64 the last byte may be at most 32, and the limit rises by one each round. By round
  // 287 it is 255, which a byte cannot exceed, so the loop ends.
  for (int round = 0;; ++round) {
    std::string k1;
    // The full size is reserved up front, so appending does not move the text and leave copies of
    // the password behind in freed memory.
    k1.reserve(64 * (password.size() + k.size() + userKey.size()));
    // Sixty-four copies make the length a multiple of 16 whatever the password's length, which is
    // why the cipher can run without padding.
    for (int n = 0; n < 64; ++n) k1.append(password).append(k).append(userKey);
    std::string e = Cipher(EVP_aes_128_cbc(), std::string_view(k).substr(0, 16), std::string_view(k).substr(16, 16), k1,
                           false);
    WipeString(k1);
    unsigned sum = 0;
    // The choice depends on the first 16 bytes, read as one large number, modulo 3. Adding the
    // bytes gives the same remainder, because 256 leaves 1 when divided by 3.
    for (int n = 0; n < 16; ++n) sum += uint8_t(e[size_t(n)]);
    const EVP_MD* next = sum % 3 == 0 ? EVP_sha256() : sum % 3 == 1 ? EVP_sha384() : EVP_sha512();
    WipeString(k);
    k = Digest(next, e);
    // Rounds are counted from 1 here: at least 64, then until the last byte is at most the count less 32.
    const bool done = round + 1 >= 64 && uint8_t(e.back()) <= round + 1 - 32;
    WipeString(e);
    if (done) break;
  }
  // The last digest may have 48 or 64 bytes; the result is its first 32.
  k.resize(32);
  return k;
}

}  // namespace pdf

const TzrPDFEncrypt::Value32& TzrPDFEncrypt::Padding() {
  static const Value32 padding = {0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E,
                                  0x56, 0xFF, 0xFA, 0x01, 0x08, 0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68,
                                  0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};
  return padding;
}

TzrPDFEncrypt::Value32 TzrPDFEncrypt::PadPassword(std::string_view password) {
  Value32 padded;
  // A password of 5 bytes is followed by the first 27 padding bytes, one longer than 32 is cut,
  // and an empty one becomes the padding itself.
  size_t used = std::min<size_t>(password.size(), 32);
  std::memcpy(padded.data(), password.data(), used);
  std::memcpy(padded.data() + used, Padding().data(), 32 - used);
  return padded;
}

TzrPDFEncrypt::~TzrPDFEncrypt() { WipeString(key_); }

void TzrPDFEncrypt::Setup(TzrUserPermissions permissions, std::string_view ownerPassword,
                          std::string_view userPassword) {
  method_ = emRC4_40;
  // Builds the low byte of /P; the other 24 bits are ones. Printing and copying give 192 + 4 + 16
  // = 212, or 0xFFFFFFD4, which is -44.
  uint8_t p0 = 192;
  if (permissions.Contains(AllowPrint)) p0 |= 4;
  if (permissions.Contains(AllowModify)) p0 |= 8;
  if (permissions.Contains(AllowCopy)) p0 |= 16;
  p_ = int32_t(uint32_t(p0) | 0xFFFFFF00u);

  // Without an owner password the user password takes its place.
  Value32 ownerPadded = PadPassword(ownerPassword.empty() ? userPassword : ownerPassword);
  Value32 userPadded = PadPassword(userPassword);

  TMD5::Digest ownerDigest = TMD5::Of(Bytes(ownerPadded));
  // /O is the padded user password encrypted under a key from the owner password. It has to come
  // first, because the file key's hash includes it.
  Value32 o = userPadded;
  TRC4(ownerDigest.data(), 5).Crypt(o.data(), o.size());
  o_.assign(Bytes(o));

  TMD5 md5;
  md5.Update(userPadded.data(), 32);
  md5.Update(o.data(), 32);
  // The same value as p_, low byte first. A reader recomputes the key from the /P in the file, so
  // the two must agree.
  const uint8_t permissionBytes[4] = {p0, 255, 255, 255};
  md5.Update(permissionBytes, 4);
  TMD5::Digest keyDigest = md5.Final();
  key_.assign(reinterpret_cast<const char*>(keyDigest.data()), 5);

  // /U is the fixed padding encrypted with the file key; a reader checks a user password by making
  // it again.
  Value32 u = Padding();
  TRC4(reinterpret_cast<const uint8_t*>(key_.data()), key_.size()).Crypt(u.data(), u.size());
  u_.assign(Bytes(u));

  Wipe(ownerPadded.data(), 32);
  Wipe(userPadded.data(), 32);
  Wipe(ownerDigest.data(), ownerDigest.size());
  Wipe(keyDigest.data(), keyDigest.size());
}

void TzrPDFEncrypt::Setup128(TzrUserPermissions permissions, std::string_view ownerPassword,
                             std::string_view userPassword, std::string_view fileId) {
  method_ = emRC4_128;
  p_ = LaterP(permissions);
  // Twenty passes of RC4, the key changed by the pass number each time.
  auto twenty = [](const uint8_t key[16], uint8_t* data, size_t length) {
    // Pass 0 uses the key as it is, and the passes run one after another over the same data.
    for (uint8_t pass = 0; pass < 20; ++pass) {
      uint8_t k[16];
      for (int n = 0; n < 16; ++n) k[n] = uint8_t(key[n] ^ pass);
      TRC4(k, 16).Crypt(data, length);
      Wipe(k, sizeof k);
    }
  };
  auto fifty = [](TMD5::Digest& digest) {
    // These fifty rounds come on top of the digest the caller has already made.
    for (int n = 0; n < 50; ++n) digest = TMD5::Of({reinterpret_cast<const char*>(digest.data()), 16});
  };

  Value32 ownerPadded = PadPassword(ownerPassword.empty() ? userPassword : ownerPassword);
  Value32 userPadded = PadPassword(userPassword);
  TMD5::Digest ownerKey = TMD5::Of(Bytes(ownerPadded));
  fifty(ownerKey);
  Value32 o = userPadded;
  twenty(ownerKey.data(), o.data(), o.size());
  o_.assign(Bytes(o));

  TMD5 md5;
  md5.Update(userPadded.data(), 32);
  md5.Update(o.data(), 32);
  std::string p;
  AppendLE32(p, p_);
  md5.Update(p);
  // Must be the same identifier bytes that the file's trailer gives, or a reader derives another
  // key.
  md5.Update(fileId);
  TMD5::Digest keyDigest = md5.Final();
  fifty(keyDigest);
  key_.assign(reinterpret_cast<const char*>(keyDigest.data()), 16);

  // Final has reset md5, so it starts a new message here.
  md5.Update(Padding().data(), 32);
  md5.Update(fileId);
  TMD5::Digest u = md5.Final();
  // keyDigest holds the same 16 bytes as key_.
  twenty(keyDigest.data(), u.data(), 16);
  u_.assign(reinterpret_cast<const char*>(u.data()), 16);
  u_.append(16, '\0');  // the second half is arbitrary

  Wipe(ownerPadded.data(), 32);
  Wipe(userPadded.data(), 32);
  Wipe(ownerKey.data(), ownerKey.size());
  Wipe(keyDigest.data(), keyDigest.size());
}

void TzrPDFEncrypt::SetupAES256(TzrUserPermissions permissions, std::string_view ownerPassword,
                                std::string_view userPassword, std::string_view random) {
  method_ = emAES_256;
  p_ = LaterP(permissions);
  // Exactly 68 given bytes are used as they are, which makes the output repeatable; another
  // length, also none, draws fresh ones. They are divided into a 32-byte file key, four salts of 8
  // bytes and 4 bytes for /Perms.
  std::string bytes = random.size() == 68 ? std::string(random) : RandomBytes(68);
  const std::string_view r(bytes);
  WipeString(key_);
  key_.assign(r.substr(0, 32));
  const std::string_view userValidation = r.substr(32, 8), userKeySalt = r.substr(40, 8);
  const std::string_view ownerValidation = r.substr(48, 8), ownerKeySalt = r.substr(56, 8);
  const std::string_view owner = ownerPassword.empty() ? userPassword : ownerPassword;

  // The hash followed by its two salts makes 48 bytes. A reader takes the salts from there, so
  // their order counts.
  u_ = HashR6(userPassword, userValidation, {});
  u_.append(userValidation).append(userKeySalt);
  // The second salt gives a separate key that encrypts the file key into /UE, so either password
  // can recover the same file key.
  std::string k = HashR6(userPassword, userKeySalt, {});
  ue_ = Cipher(EVP_aes_256_cbc(), k, std::string(16, '\0'), key_, false);
  WipeString(k);

  // The owner's hashes take in the whole 48-byte /U, so u_ must be complete before this point.
  o_ = HashR6(owner, ownerValidation, u_);
  o_.append(ownerValidation).append(ownerKeySalt);
  k = HashR6(owner, ownerKeySalt, u_);
  oe_ = Cipher(EVP_aes_256_cbc(), k, std::string(16, '\0'), key_, false);
  WipeString(k);

  std::string perms;
  AppendLE32(perms, p_);
  // Four bytes of /P, these eight and four random ones fill exactly one 16-byte block, so no
  // padding is needed. The T stands for encrypted metadata and must agree with /EncryptMetadata in
  // DictionaryEntries.
  perms.append("\xFF\xFF\xFF\xFF" "Tadb", 8);
  perms.append(r.substr(64, 4));
  perms_ = Cipher(EVP_aes_256_ecb(), key_, {}, perms, false);
  WipeString(perms);
  // The salts and the other parts are views into this string, so it is wiped last.
  WipeString(bytes);
}

std::string TzrPDFEncrypt::ObjectKey(int objectNumber) const {
  std::string input = key_;
  // Three bytes of the object number, low byte first: object 258 adds 02 01 00.
  input += char(objectNumber);
  input += char(objectNumber >> 8);
  input += char(objectNumber >> 16);
  input.append(2, '\0');  // generation 0
  TMD5::Digest digest = TMD5::Of(input);
  // The key is five bytes longer than the file key, up to 16: a 5-byte key gives 10, a 16-byte key
  // stays at 16.
  std::string key(reinterpret_cast<const char*>(digest.data()), std::min<size_t>(key_.size() + 5, 16));
  Wipe(digest.data(), digest.size());
  WipeString(input);
  return key;
}

void TzrPDFEncrypt::EncryptStream(std::string& data, int objectNumber) const {
  if (method_ == emAES_256) {
    // AES uses the file key directly and ignores the object number. The fresh 16-byte iv goes in
    // front and padding is added, so 10 bytes become 32 and 16 become 48. A stream's /Length must
    // therefore be taken afterwards.
    const std::string iv = RandomBytes(16);
    data = iv + Cipher(EVP_aes_256_cbc(), key_, iv, data, true);
    return;
  }
  std::string key = ObjectKey(objectNumber);
  // RC4 works in place and keeps the length. The number must be that of the object holding the
  // data, since a reader derives the key from it.
  TRC4(reinterpret_cast<const uint8_t*>(key.data()), key.size()).Crypt(data.data(), data.size());
  WipeString(key);
}

std::string TzrPDFEncrypt::EncryptString(std::string_view text, int objectNumber) const {
  // Works on a copy. The result is binary and must be escaped or written as hexadecimal.
  std::string result(text);
  EncryptStream(result, objectNumber);
  return result;
}

std::string TzrPDFEncrypt::DictionaryEntries() const {
  // p_ is negative after each of the setup methods, so the sign is written as text and the value
  // negated, widened to 64 bits first. A p_ of -44 gives /P -44.
  const std::string p = "/P -" + std::to_string(-int64_t(p_));
  switch (method_) {
    case emRC4_40:
      return "/V 1/R 2" + p + "/Filter/Standard/O " + HexOf(o_) + "/U " + HexOf(u_);
    case emRC4_128:
      return "/V 2/R 3/Length 128" + p + "/Filter/Standard/O " + HexOf(o_) + "/U " + HexOf(u_);
    case emAES_256:
      // Revision 6 names a crypt filter and assigns it to both streams and strings, which matches
      // EncryptString passing its text through EncryptStream.
      return "/V 5/R 6/Length 256" + p + "/Filter/Standard/O " + HexOf(o_) + "/U " + HexOf(u_) + "/OE " +
             HexOf(oe_) + "/UE " + HexOf(ue_) + "/Perms " + HexOf(perms_) +
             "/EncryptMetadata true/CF <</StdCF <</AuthEvent/DocOpen/CFM/AESV3/Length 32>>>>/StmF/StdCF/StrF/StdCF";
  }
  return {};
}

std::string_view TzrPDFEncrypt::Header() const {
  // The version in the header has to allow the chosen method. The four bytes above 127 in the
  // second line mark the file as binary for programs that transfer it.
  switch (method_) {
    case emRC4_40: return kPdfHeader;
    case emRC4_128: return "%PDF-1.4\r\n%\xE2\xE3\xCF\xD3\r\n";
    case emAES_256: return "%PDF-2.0\r\n%\xE2\xE3\xCF\xD3\r\n";
  }
  return kPdfHeader;
}

}  // namespace zandrel
