/*
 * Checks the MD5 and RC4 routines against known answers, then the PDF encryption handler. The
 * handler's tests call Setup with permissions and two passwords first, and read the permission
 * number, the O and U entries, the document key or an encrypted string afterwards. Digests and
 * ciphers are mostly compared as upper-case hexadecimal text, so a failure prints readable values.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "export/pdf/PdfCrypto.h"
#include "export/pdf/PdfFormat.h"

using namespace pdf;

namespace {

std::string Hex(const uint8_t* data, size_t n) {
  return PdfHexText(std::string_view(reinterpret_cast<const char*>(data), n));
}
template <size_t N>
std::string Hex(const std::array<uint8_t, N>& a) { return Hex(a.data(), N); }

TEST(PdfCrypto, Md5MatchesRfc1321Suite) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "D41D8CD98F00B204E9800998ECF8427E"},
      {"a", "0CC175B9C0F1B6A831C399E269772661"},
      {"abc", "900150983CD24FB0D6963F7D28E17F72"},
      {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
      {"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "D174AB98D277D9F5A5611C2C9F419D9F"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57EDF4A22BE3C955AC49DA2E2107B67A"},
  };
  for (const auto& [input, digest] : cases) EXPECT_EQ(Hex(TMD5::Of(input)), digest) << input;
}

TEST(PdfCrypto, Md5FedInPiecesEqualsOneUpdateAndResetsAfterFinal) {
  // Pieces of 63 bytes are one short of MD5's 64-byte block, so each piece ends at a different
  // place in a block and Update must carry a remainder over. 1000 bytes make 15 such pieces and a
  // last one of 55, which substr cuts to what is left.
  std::string text(1000, 'x');
  for (size_t i = 0; i < text.size(); ++i) text[i] = char(i * 7);
  TMD5 md5;
  for (size_t at = 0; at < text.size(); at += 63) md5.Update(std::string_view(text).substr(at, 63));
  EXPECT_EQ(md5.Final(), TMD5::Of(text));
  // After Final the context starts over.
  md5.Update("abc");
  EXPECT_EQ(Hex(md5.Final()), "900150983CD24FB0D6963F7D28E17F72");
}

TEST(PdfCrypto, Rc4MatchesPublishedVectors) {
  const std::tuple<std::string, std::string, std::string> cases[] = {
      {"Key", "Plaintext", "BBF316E8D940AF0AD3"},
      {"Wiki", "pedia", "1021BF0420"},
      {"Secret", "Attack at dawn", "459448701A190F4FA514250A38D4"},
  };
  for (const auto& [key, plain, cipher] : cases) {
    std::string data = plain;
    // The cipher works in place and its key stream moves on with each byte, so decrypting needs a
    // second object that starts the same stream again.
    TRC4(reinterpret_cast<const uint8_t*>(key.data()), key.size()).Crypt(data.data(), data.size());
    EXPECT_EQ(PdfHexText(data), cipher);
    TRC4(reinterpret_cast<const uint8_t*>(key.data()), key.size()).Crypt(data.data(), data.size());
    EXPECT_EQ(data, plain);
  }
}

TEST(PdfCrypto, Rc4RejectsKeyLengthsOutsideOneTo256) {
  uint8_t key[257] = {};
  for (size_t length : {size_t(0), size_t(257)}) {
    try {
      TRC4 rc4(key, length);
      ADD_FAILURE() << length;
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), "RC4: Invalid key length");
    }
  }
  EXPECT_NO_THROW(TRC4(key, 1));
  EXPECT_NO_THROW(TRC4(key, 256));
}

TEST(PdfCrypto, PermissionValues) {
  // With nothing allowed the value is -64, its low six bits clear. Printing adds 4, modifying 8
  // and copying 16, so all three give -64 + 28 = -36.
  const std::pair<TzrUserPermissions, int32_t> cases[] = {
      {TzrUserPermissions::All(), -36},
      {TzrUserPermissions{}, -64},
      {TzrUserPermissions{AllowPrint}, -60},
      {TzrUserPermissions{AllowModify}, -56},
      {TzrUserPermissions{AllowCopy}, -48},
  };
  for (const auto& [permissions, p] : cases) {
    TzrPDFEncrypt encrypt;
    encrypt.Setup(permissions, "o", "u");
    EXPECT_EQ(encrypt.P(), p);
  }
}

// Values from an independent implementation of the handler (Python hashlib and a plain RC4).
TEST(PdfCrypto, KeySetupMatchesReference) {
  TzrPDFEncrypt encrypt;
  encrypt.Setup(TzrUserPermissions::All(), "owner", "user");
  // O and U are 32 bytes each and the document key is 5 bytes, a 40-bit key. RC4 keeps the length,
  // so the five letters of Hello give ten hexadecimal digits.
  EXPECT_EQ(Hex(encrypt.O()), "94E8094419662A774442FB072E3D9F19E9D130EC09A4D0061E78FE920F7AB62F");
  EXPECT_EQ(Hex(encrypt.DocumentKey()), "19F4DAA33E");
  EXPECT_EQ(Hex(encrypt.U()), "A71BBA983F0E5579F05CE0557714CFCED9C88F1BA7C3850C0F1FCC78726B5E28");
  EXPECT_EQ(PdfHexText(encrypt.EncryptString("Hello", 9)), "FC1F901C65");
}

TEST(PdfCrypto, PasswordRules) {
  // An empty owner password falls back to the user password, so both handlers get the same O.
  TzrPDFEncrypt emptyOwner, ownerIsUser;
  emptyOwner.Setup(TzrUserPermissions::All(), "", "secret");
  ownerIsUser.Setup(TzrUserPermissions::All(), "secret", "secret");
  EXPECT_EQ(emptyOwner.O(), ownerIsUser.O());

  // Only the first 32 bytes of a password count: the different endings of the 37-byte and 36-byte
  // passwords below change neither O nor the key.
  const std::string long32(32, 'k');
  TzrPDFEncrypt truncated, longer;
  truncated.Setup(TzrUserPermissions::All(), long32, long32);
  longer.Setup(TzrUserPermissions::All(), long32 + "extra", long32 + "more");
  EXPECT_EQ(truncated.O(), longer.O());
  EXPECT_EQ(truncated.DocumentKey(), longer.DocumentKey());

  EXPECT_EQ(TrimPassword("  pass word \t"), "pass word");
  EXPECT_EQ(TzrPDFEncrypt::PadPassword(""), TzrPDFEncrypt::Padding());

  // No file identifier enters the key: equal inputs give equal keys and equal strings.
  TzrPDFEncrypt again;
  again.Setup(TzrUserPermissions::All(), "secret", "secret");
  EXPECT_EQ(again.DocumentKey(), ownerIsUser.DocumentKey());
  EXPECT_EQ(again.EncryptString("Producer", 3), ownerIsUser.EncryptString("Producer", 3));
  // The second argument enters the string's key, so the same text encrypts differently under 3 and
  // 4.
  EXPECT_NE(again.EncryptString("Producer", 3), again.EncryptString("Producer", 4));
}

}  // namespace
