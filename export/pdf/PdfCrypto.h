// MD5 and RC4 as the PDF standard security handler (revision 2, 40-bit key) needs them, and
// the handler's key setup and per-object encryption.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace pdf {

// RFC 1321 message digest.
class TMD5 {
 public:
  using Digest = std::array<uint8_t, 16>;

  TMD5() { Reset(); }
  ~TMD5();
  void Reset();
  void Update(const void* data, size_t length);
  void Update(std::string_view data) { Update(data.data(), data.size()); }
  // Returns the digest and clears the context, so no state of the input stays behind.
  Digest Final();

  static Digest Of(std::string_view data);

 private:
  void Transform(const uint8_t block[64]);

  uint32_t state_[4];
  uint64_t bitCount_;
  uint8_t buffer_[64];
};

// The RC4 stream cipher.
class TRC4 {
 public:
  // Throws std::invalid_argument("RC4: Invalid key length") unless 1 <= length <= 256.
  TRC4(const uint8_t* key, size_t length);
  ~TRC4();
  // Encrypts (or decrypts) in place.
  void Crypt(uint8_t* data, size_t length);
  void Crypt(char* data, size_t length) { Crypt(reinterpret_cast<uint8_t*>(data), length); }

 private:
  uint8_t s_[256];
  uint8_t i_ = 0;
  uint8_t j_ = 0;
};

}  // namespace pdf

enum class TzrUserPermissionsType : uint8_t { AllowCopy, AllowModify, AllowPrint };
using enum TzrUserPermissionsType;

// A set of TzrUserPermissionsType, bit n = element n.
class TzrUserPermissions {
 public:
  constexpr TzrUserPermissions() = default;
  constexpr TzrUserPermissions(std::initializer_list<TzrUserPermissionsType> items) {
    for (auto item : items) Include(item);
  }
  constexpr bool Contains(TzrUserPermissionsType p) const { return bits_ & (1u << unsigned(p)); }
  constexpr void Include(TzrUserPermissionsType p) { bits_ |= uint8_t(1u << unsigned(p)); }
  constexpr void Exclude(TzrUserPermissionsType p) { bits_ &= uint8_t(~(1u << unsigned(p))); }
  constexpr uint8_t Bits() const { return bits_; }
  static constexpr TzrUserPermissions All() { return {AllowCopy, AllowModify, AllowPrint}; }
  constexpr bool operator==(const TzrUserPermissions&) const = default;

 private:
  uint8_t bits_ = 0;
};

namespace pdf {
// Blanks and control characters are cut from both ends of a password, so a password typed
// with a stray space still opens the file.
std::string TrimPassword(std::string_view password);
}  // namespace pdf

// The standard security handler of one document: O, U and the 40-bit document key, computed
// once from the passwords and permissions; then every string and stream is encrypted with a
// key derived from the document key and its object number.
class TzrPDFEncrypt {
 public:
  using Value32 = std::array<uint8_t, 32>;
  using Key = std::array<uint8_t, 5>;

  TzrPDFEncrypt() = default;
  ~TzrPDFEncrypt();
  TzrPDFEncrypt(const TzrPDFEncrypt&) = delete;
  TzrPDFEncrypt& operator=(const TzrPDFEncrypt&) = delete;

  // The passwords are given already trimmed (TrimPassword), as bytes of the document's
  // password encoding.
  void Setup(TzrUserPermissions permissions, std::string_view ownerPassword,
             std::string_view userPassword);

  // Same length as the input; generation 0.
  std::string EncryptString(std::string_view text, int objectNumber) const;
  void EncryptStream(char* data, size_t length, int objectNumber) const;

  const Value32& O() const { return o_; }
  const Value32& U() const { return u_; }
  const Key& DocumentKey() const { return key_; }
  // /P as a signed 32-bit value: -64 plus 4 (print), 8 (modify), 16 (copy).
  int32_t P() const;

  // The padding of the standard security handler.
  static const Value32& Padding();
  static Value32 PadPassword(std::string_view password);

 private:
  uint8_t p0_ = 192;
  Key key_{};
  Value32 o_{};
  Value32 u_{};
};
