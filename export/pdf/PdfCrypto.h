// SPDX-License-Identifier: MIT
// MD5 and RC4 as the PDF standard security handler (revision 2, 40-bit key) needs them, and
// the handler's key setup and per-object encryption.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace zandrel {

namespace pdf {

// RFC 1321 message digest.
class TMD5 {
 public:
  using Digest = std::array<uint8_t, 16>;  // the 16 bytes of a digest

  // A context ready for input; the destructor wipes it.
  TMD5() { Reset(); }
  ~TMD5();
  // Starts again, as for a new message.
  void Reset();
  // Adds bytes to the message; any number of calls, of any lengths.
  void Update(const void* data, size_t length);
  void Update(std::string_view data) { Update(data.data(), data.size()); }
  // Returns the digest and clears the context, so no state of the input stays behind.
  Digest Final();

  // The digest of one whole message.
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

// What a reader that opened an encrypted file with the user password may do: copy its text and
// pictures, change it, print it.
enum class TzrUserPermissionsType : uint8_t { AllowCopy, AllowModify, AllowPrint };
using enum TzrUserPermissionsType;

// A set of TzrUserPermissionsType, bit n = element n.
class TzrUserPermissions {
 public:
  // No permission, or those listed: TzrUserPermissions{AllowPrint}.
  constexpr TzrUserPermissions() = default;
  constexpr TzrUserPermissions(std::initializer_list<TzrUserPermissionsType> items) {
    for (auto item : items) Include(item);
  }
  // Whether the set holds a permission, and adding or taking one away.
  constexpr bool Contains(TzrUserPermissionsType p) const { return bits_ & (1u << unsigned(p)); }
  constexpr void Include(TzrUserPermissionsType p) { bits_ |= uint8_t(1u << unsigned(p)); }
  constexpr void Exclude(TzrUserPermissionsType p) { bits_ &= uint8_t(~(1u << unsigned(p))); }
  // The set as bits: bit 0 copy, 1 modify, 2 print.
  constexpr uint8_t Bits() const { return bits_; }
  // Every permission, the default of the PDF settings.
  static constexpr TzrUserPermissions All() { return {AllowCopy, AllowModify, AllowPrint}; }
  // Equal when they hold the same permissions.
  constexpr bool operator==(const TzrUserPermissions&) const = default;

 private:
  uint8_t bits_ = 0;
};

namespace pdf {
// Blanks and control characters are cut from both ends of a password, so a password typed
// with a stray space still opens the file.
std::string TrimPassword(std::string_view password);
}  // namespace pdf

// How a document is protected: the standard security handler's revision 2 (RC4, 40-bit key,
// the default, so stored settings keep their meaning), revision 3 (RC4, 128-bit key) for readers
// that need it, and revision 6 (AES-256), the only one of them that resists a search of its keys.
enum class TzrPDFEncryptionMethod : uint8_t { emRC4_40, emRC4_128, emAES_256 };
using enum TzrPDFEncryptionMethod;

namespace pdf {
// The key length in bits, as the setup dialog shows it.
int KeyBits(TzrPDFEncryptionMethod method);
// Bytes from the operating system's random source; throws std::runtime_error if it fails.
std::string RandomBytes(size_t count);
// A password as revision 6 hashes it: normalised (mapped spaces, compatibility composition) UTF-8,
// at most 127 bytes, cut between characters.
std::string PreparedPassword(std::string_view utf8);
// Revision 6's password hash over the password, an 8-byte salt and (for the owner) the 48-byte U.
std::string HashR6(std::string_view password, std::string_view salt, std::string_view userKey);
}  // namespace pdf

// The standard security handler of one document: the entries of its encryption dictionary and
// the file key, computed once from the passwords and permissions; then every string and stream
// is encrypted, with a key derived per object (RC4) or with the file key and a fresh random
// initialisation vector (AES-256).
class TzrPDFEncrypt {
 public:
  using Value32 = std::array<uint8_t, 32>;  // a padded password, or the padding itself

  TzrPDFEncrypt() = default;
  ~TzrPDFEncrypt();
  TzrPDFEncrypt(const TzrPDFEncrypt&) = delete;
  TzrPDFEncrypt& operator=(const TzrPDFEncrypt&) = delete;

  // Revision 2. The passwords are given already trimmed (TrimPassword), as bytes of the
  // document's password encoding.
  void Setup(TzrUserPermissions permissions, std::string_view ownerPassword,
             std::string_view userPassword);
  // Revision 3: as revision 2, with the first element of the file identifier in the key.
  void Setup128(TzrUserPermissions permissions, std::string_view ownerPassword,
                std::string_view userPassword, std::string_view fileId);
  // Revision 6: the passwords as UTF-8 (PreparedPassword prepares them); the file key and salts
  // are random, or taken from `random` (32 + 4 * 8 + 4 bytes) so a test can repeat a file.
  void SetupAES256(TzrUserPermissions permissions, std::string_view ownerPassword,
                   std::string_view userPassword, std::string_view random = {});

  // The revision the last Setup made; emRC4_40 before any.
  TzrPDFEncryptionMethod Method() const { return method_; }
  // Encrypts a string's or a stream's bytes for the object of that number, once a Setup has
  // run. Revision 2 and 3 keep the length; AES-256 puts the 16-byte vector in front and pads the
  // data to whole blocks. Generation 0.
  std::string EncryptString(std::string_view text, int objectNumber) const;
  void EncryptStream(std::string& data, int objectNumber) const;

  // The encryption dictionary's entries, from "/V" to the last value.
  std::string DictionaryEntries() const;
  // The version line the method needs.
  std::string_view Header() const;

  // The dictionary's values as bytes: the owner and user password entries (32 bytes, or 48 for
  // revision 6), and revision 6's encrypted file keys (32 bytes each) and permissions
  // (16 bytes), empty for the other revisions.
  const std::string& O() const { return o_; }
  const std::string& U() const { return u_; }
  const std::string& OE() const { return oe_; }
  const std::string& UE() const { return ue_; }
  const std::string& Perms() const { return perms_; }
  // The file key: 5 bytes for revision 2, 16 for 3, 32 for 6. Secret; wiped with the object.
  const std::string& DocumentKey() const { return key_; }
  // /P as a signed 32-bit value. Revision 2: -64 plus 4 (print), 8 (modify), 16 (copy).
  // Revisions 3 and 6 also give each right the later bits that revision 2 left to it: print
  // at full quality with print, assembling with modify, extraction for accessibility with copy.
  int32_t P() const { return p_; }

  // The padding of the standard security handler, and a password cut to 32 bytes or filled up
  // to them with it (revisions 2 and 3).
  static const Value32& Padding();
  static Value32 PadPassword(std::string_view password);

 private:
  std::string ObjectKey(int objectNumber) const;

  TzrPDFEncryptionMethod method_ = emRC4_40;
  int32_t p_ = -64;
  std::string key_;
  std::string o_, u_, oe_, ue_, perms_;
};

}  // namespace zandrel
