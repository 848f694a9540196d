// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "export/pdf/PdfCrypto.h"
#include "export/pdf/PdfFormat.h"

#include <openssl/evp.h>

#include <filesystem>
#include <regex>

#include "support/FileBytes.h"
#include "support/ShellCommand.h"

using namespace zandrel;

using namespace pdf;

namespace {

// Checks PDF encryption from the bottom up: MD5 and RC4 against known vectors, then the three key
// setups (a 5-byte RC4 key, a 16-byte RC4 key and AES-256), with their permission numbers and
// password rules. A setup call fills a TzrPDFEncrypt object, and the tests then read its keys and
// dictionary values or encrypt strings with it. Binary results are mostly compared as upper-case
// hex through the Hex overloads, which keeps failures readable. For AES, DecryptAes256 opens our
// output through OpenSSL, and the last test derives keys from files written by qpdf.
std::string Hex(const uint8_t* data, size_t n) {
  return PdfHexText(std::string_view(reinterpret_cast<const char*>(data), n));
}
// The length comes from the array type, so a whole digest or key is compared and a short one
// cannot pass unnoticed.
template <size_t N>
std::string Hex(const std::array<uint8_t, N>& a) { return Hex(a.data(), N); }
std::string Hex(std::string_view bytes) { return PdfHexText(bytes); }

TEST(PdfCrypto, Md5MatchesRfc1321Suite) {
  // The longer inputs matter for padding: 62 bytes leave no room in the 64-byte block for the end
  // marker and the 8-byte length, which forces a second block, and 80 bytes fill more than one
  // block by themselves.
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
  std::string text(1000, 'x');
  // Multiplying by 7 and narrowing to a char runs through all 256 byte values, zero included,
  // before repeating.
  for (size_t i = 0; i < text.size(); ++i) text[i] = char(i * 7);
  TMD5 md5;
  // Pieces of 63 bytes are one short of MD5's 64-byte block, so the split shifts with each update
  // and the buffering is tried at many fill levels. Fifteen full pieces are followed by one of
  // 1000 - 945 = 55 bytes.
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
    TRC4(reinterpret_cast<const uint8_t*>(key.data()), key.size()).Crypt(data.data(), data.size());
    EXPECT_EQ(PdfHexText(data), cipher);
    // RC4 decrypts by applying the same key stream again. A new object is needed because the first
    // has already moved its state on, and continuing with it would produce different bytes.
    TRC4(reinterpret_cast<const uint8_t*>(key.data()), key.size()).Crypt(data.data(), data.size());
    EXPECT_EQ(data, plain);
  }
}

TEST(PdfCrypto, Rc4RejectsKeyLengthsOutsideOneTo256) {
  uint8_t key[257] = {};
  for (size_t length : {size_t(0), size_t(257)}) {
    try {
      TRC4 rc4(key, length);
      // Reached when the constructor accepts a bad length. An exception of another type is not
      // caught here and fails the test as well.
      ADD_FAILURE() << length;
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), "RC4: Invalid key length");
    }
  }
  // Both ends of the permitted range, 1 and 256, must be accepted.
  EXPECT_NO_THROW(TRC4(key, 1));
  EXPECT_NO_THROW(TRC4(key, 256));
}

TEST(PdfCrypto, PermissionValues) {
  // Each right adds one bit to the base of -64: print 4, modify 8, copy 16. All three make -64 +
  // 28 = -36.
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
  // O, the document key and U build on one another, so comparing them in this order shows the
  // first stage that went wrong.
  EXPECT_EQ(Hex(encrypt.O()), "94E8094419662A774442FB072E3D9F19E9D130EC09A4D0061E78FE920F7AB62F");
  EXPECT_EQ(Hex(encrypt.DocumentKey()), "19F4DAA33E");
  EXPECT_EQ(Hex(encrypt.U()), "A71BBA983F0E5579F05CE0557714CFCED9C88F1BA7C3850C0F1FCC78726B5E28");
  // The number 9 enters the key for this string. The result is 5 bytes long like the input, since
  // RC4 adds no padding.
  EXPECT_EQ(PdfHexText(encrypt.EncryptString("Hello", 9)), "FC1F901C65");
}

TEST(PdfCrypto, PasswordRules) {
  TzrPDFEncrypt emptyOwner, ownerIsUser;
  emptyOwner.Setup(TzrUserPermissions::All(), "", "secret");
  ownerIsUser.Setup(TzrUserPermissions::All(), "secret", "secret");
  // An empty owner password is replaced by the user password, so both objects must derive the same
  // O.
  EXPECT_EQ(emptyOwner.O(), ownerIsUser.O());

  // Passwords count up to 32 bytes in this setup. The two long ones differ only after that point
  // and so must give the same O and the same key.
  const std::string long32(32, 'k');
  TzrPDFEncrypt truncated, longer;
  truncated.Setup(TzrUserPermissions::All(), long32, long32);
  longer.Setup(TzrUserPermissions::All(), long32 + "extra", long32 + "more");
  EXPECT_EQ(truncated.O(), longer.O());
  EXPECT_EQ(truncated.DocumentKey(), longer.DocumentKey());

  // Blanks and tabs go from both ends, but the space inside the password stays.
  EXPECT_EQ(TrimPassword("  pass word \t"), "pass word");
  // Padding fills a password up from the fixed padding string, so an empty password becomes that
  // string itself.
  EXPECT_EQ(TzrPDFEncrypt::PadPassword(""), TzrPDFEncrypt::Padding());

  // No file identifier enters the key: equal inputs give equal keys and equal strings.
  TzrPDFEncrypt again;
  again.Setup(TzrUserPermissions::All(), "secret", "secret");
  EXPECT_EQ(again.DocumentKey(), ownerIsUser.DocumentKey());
  EXPECT_EQ(again.EncryptString("Producer", 3), ownerIsUser.EncryptString("Producer", 3));
  // The number passed with the text is mixed into its key, so the same word encrypts differently
  // under 3 and 4.
  EXPECT_NE(again.EncryptString("Producer", 3), again.EncryptString("Producer", 4));
}

TEST(PdfCrypto, LaterRevisionsGiveEachRightItsLaterBitsToo) {
  // Each right now sets two bits on the base of -3904: print 4 + 2048, modify 8 + 1024, copy 16 +
  // 512. Print alone gives -3904 + 2052 = -1852, and all three give -3904 + 3612 = -292.
  const std::pair<TzrUserPermissions, int32_t> cases[] = {
      {TzrUserPermissions::All(), -292},
      {TzrUserPermissions{}, -3904},
      {TzrUserPermissions{AllowPrint}, -1852},
      {TzrUserPermissions{AllowModify}, -2872},
      {TzrUserPermissions{AllowCopy}, -3376},
  };
  for (const auto& [permissions, p] : cases) {
    // Both later setups must yield the same number, so a change to the bits in one has to reach
    // the other.
    TzrPDFEncrypt rc4, aes;
    rc4.Setup128(permissions, "o", "u", "id");
    aes.SetupAES256(permissions, "o", "u");
    EXPECT_EQ(rc4.P(), p);
    EXPECT_EQ(aes.P(), p);
  }
}

// Values from an independent implementation of revision 3 (Python hashlib and a plain RC4).
TEST(PdfCrypto, Rc4With128BitKeyMatchesReference) {
  std::string id;
  // The identifier starts with a zero byte, so it has to be handled by its length and not as a C
  // string.
  for (int n = 0; n < 16; ++n) id += char(n);
  TzrPDFEncrypt encrypt;
  encrypt.Setup128(TzrUserPermissions::All(), "owner", "user", id);
  EXPECT_EQ(Hex(encrypt.O()), "0BA3835F88F90388E74E54584125CE142BE0DE24C6B0D37746E075B891756671");
  EXPECT_EQ(Hex(encrypt.DocumentKey()), "9620040526AD78352338451F901EBFE2");
  // Only the first 16 bytes of U, 32 hex digits, carry meaning in this revision; the rest is
  // filler that readers ignore.
  EXPECT_EQ(Hex(encrypt.U()).substr(0, 32), "6DD16EDB1B4BC7B5E32813C55F525F30");
  EXPECT_EQ(Hex(encrypt.EncryptString("Hello", 9)), "BA22903D34");
  EXPECT_TRUE(encrypt.DictionaryEntries().starts_with("/V 2/R 3/Length 128/P -292/Filter/Standard/O <"));
}

// Turns each pair of hex digits into one byte, so "a5" becomes 0xA5. A single digit left at the
// end is dropped, and a pair that does not start with a hex digit makes std::stoi throw.
std::string FromHex(std::string_view hex) {
  std::string bytes;
  for (size_t n = 0; n + 1 < hex.size(); n += 2) bytes += char(std::stoi(std::string(hex.substr(n, 2)), nullptr, 16));
  return bytes;
}

// The O and U of a file another program encrypted with AES-256 for the user password "user"
// and the owner password "owner", read as data: each is the hash of its password and salt,
// followed by the two salts.
TEST(PdfCrypto, Aes256PasswordHashMatchesAnotherProgramsFile) {
  const std::string u = FromHex(
      "a5cc09df0bce839ddf225d84a8a38367a416be4103b0eaf828403675f5d2ca46d08c3237f86acf40f49e22095a754aa5");
  const std::string o = FromHex(
      "f08af968955fe9623e28c001c775e1c3eef800db41c166e65dd7718da027af857c96947a7f39d2110c3bc0caea3f8af6");
  // Bytes 0 to 31 are the hash and 32 to 39 the salt it was made with. The owner's hash also takes
  // the whole 48-byte U, which is why U has to be made before O.
  EXPECT_EQ(Hex(HashR6("user", u.substr(32, 8), {})), Hex(u.substr(0, 32)));
  EXPECT_EQ(Hex(HashR6("owner", o.substr(32, 8), u)), Hex(o.substr(0, 32)));
  EXPECT_NE(Hex(HashR6("User", u.substr(32, 8), {})), Hex(u.substr(0, 32)));

  // Given the same salts, our setup makes the same O and U.
  std::string random(32, 'k');
  // The random bytes are laid out in the order the setup uses them: 32 ahead of the salts, the
  // user's two salts, the owner's two salts, and four at the end, 68 in all. O and U match only if
  // the salts are taken from offsets 32 and 48.
  random += u.substr(32, 16) + o.substr(32, 16) + "rand";
  TzrPDFEncrypt encrypt;
  encrypt.SetupAES256(TzrUserPermissions::All(), "owner", "user", random);
  EXPECT_EQ(Hex(encrypt.U()), Hex(u));
  EXPECT_EQ(Hex(encrypt.O()), Hex(o));
}

// Decrypts with AES-256 through OpenSSL, independently of the code under test. In CBC mode the
// first 16 bytes of data are the initialization vector and the rest is the body, so data must hold
// at least 16 bytes; in ECB mode everything is body. The key must be 32 bytes, because OpenSSL
// reads that many whatever the view's length.
std::string DecryptAes256(std::string_view key, std::string_view data, bool cbc, bool padded = true) {
  EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
  std::string out(data.size() + 16, '\0');
  int written = 0, last = 0;
  const std::string_view body = cbc ? data.substr(16) : data;
  EVP_DecryptInit_ex(context, cbc ? EVP_aes_256_cbc() : EVP_aes_256_ecb(), nullptr,
                     reinterpret_cast<const uint8_t*>(key.data()),
                     cbc ? reinterpret_cast<const uint8_t*>(data.data()) : nullptr);
  // Padding is removed only from padded CBC data. Perms and the wrapped file keys are bare blocks,
  // and looking for padding in them would make the final step fail or cut off real bytes.
  EVP_CIPHER_CTX_set_padding(context, cbc && padded ? 1 : 0);
  EVP_DecryptUpdate(context, reinterpret_cast<uint8_t*>(out.data()), &written,
                    reinterpret_cast<const uint8_t*>(body.data()), int(body.size()));
  // With padding on, OpenSSL holds the last block back until this call, so its output goes behind
  // what was already written.
  const bool ok = EVP_DecryptFinal_ex(context, reinterpret_cast<uint8_t*>(out.data()) + written, &last);
  EVP_CIPHER_CTX_free(context);
  // A failed final step, such as from bad padding, gives an empty string.
  out.resize(ok ? size_t(written + last) : 0);
  return out;
}

TEST(PdfCrypto, Aes256StringsCarryAFreshVectorAndWholeBlocks) {
  TzrPDFEncrypt encrypt;
  encrypt.SetupAES256(TzrUserPermissions{AllowPrint}, "owner", "user");
  // The lengths 0, 5 and 16 cover no data, part of a block and exactly one block.
  for (const std::string& text : {std::string(), std::string("Hello"), std::string(16, 'x')}) {
    const std::string once = encrypt.EncryptString(text, 9), twice = encrypt.EncryptString(text, 9);
    // The vector takes 16 bytes and padding always adds at least one: 0 and 5 bytes of text give
    // 32, while 16 bytes need a further padding block and give 48.
    EXPECT_EQ(once.size(), 16 + (text.size() / 16 + 1) * 16);
    EXPECT_NE(once, twice);  // a new vector each time
    EXPECT_EQ(DecryptAes256(encrypt.DocumentKey(), once, true), text);
  }
  // Perms: P, four bytes 0xFF, "T" for encrypted metadata, "adb", four random bytes.
  const std::string perms = DecryptAes256(encrypt.DocumentKey(), encrypt.Perms(), false);
  // P is stored with its low byte first: C4 F8 FF FF is 0xFFFFF8C4, or -1852, the number for the
  // print right alone. The last four bytes are random and stay out of the comparison.
  EXPECT_EQ(Hex(perms.substr(0, 12)), Hex(std::string("\xC4\xF8\xFF\xFF\xFF\xFF\xFF\xFF" "Tadb", 12)));
  // OE and UE each hold the 32-byte file key, encrypted without padding, so their size stays 32.
  EXPECT_EQ(encrypt.OE().size(), 32u);
  EXPECT_EQ(encrypt.UE().size(), 32u);
  EXPECT_EQ(encrypt.Header().substr(0, 10), "%PDF-2.0\r\n");
  // An empty owner password stands for the user password, as in the older revisions.
  TzrPDFEncrypt emptyOwner;
  std::string random = std::string(32, 'k') + std::string(32, 's') + "rand";
  emptyOwner.SetupAES256(TzrUserPermissions{}, "", "user", random);
  const std::string o = emptyOwner.O();
  EXPECT_EQ(Hex(HashR6("user", o.substr(32, 8), emptyOwner.U())), Hex(o.substr(0, 32)));
}

TEST(PdfCrypto, Aes256PasswordsArePreparedUtf8OfAtMost127Bytes) {
  const std::pair<std::string, std::string> cases[] = {
      {"pass word", "pass word"},
      {"pass\xC2\xA0word", "pass word"},        // a no-break space is a space
      {"\xEF\xAC\x81le", "file"},              // the ligature is composed by compatibility
      {"soft\xC2\xADhyphen", "softhyphen"},     // a soft hyphen vanishes
      {"Ji\xC5\x99\xC3\xAD", "Ji\xC5\x99\xC3\xAD"},
  };
  for (const auto& [typed, prepared] : cases) EXPECT_EQ(PreparedPassword(typed), prepared) << typed;
  std::string longer;
  // Each of these characters takes two bytes, so the limit of 127 leaves room for 63 whole ones,
  // which is 126 bytes.
  for (int n = 0; n < 100; ++n) longer += "\xC3\xA9";
  EXPECT_EQ(PreparedPassword(longer).size(), 126u);  // cut between characters
  EXPECT_EQ(PreparedPassword(std::string(200, 'a')).size(), 127u);
}

// Another program's AES-256 files, each with new salts and a new file key: our hash of each
// password gives its O and U, and through OE and UE the same file key, which opens its Perms.
// The hash's round count ends on a condition met differently by one in a few hundred hashes, so
// many salts are tried.
TEST(PdfCryptoInterop, Aes256HashAgreesWithAnotherProgramOverManySalts) {
  // The process id in the name keeps test processes that run at the same time out of each other's
  // files.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("zandrel-r6-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string plain = (dir / "plain.pdf").string(), encrypted = (dir / "r6.pdf").string();
  WriteFile(plain, "%PDF-1.3\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
                   "2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n"
                   "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 10 10]>>endobj\n"
                   "trailer<</Root 1 0 R>>\n%%EOF\n");
  // Reads a hex entry of the encryption dictionary as bytes, or gives an empty string if there is
  // none. After the key the pattern allows only white space before the angle bracket, so "U" does
  // not match the entry "UE".
  auto entry = [](const std::string& bytes, const std::string& key) {
    std::smatch m;
    const std::regex hex("/" + key + R"(\s*<([0-9a-fA-F]+)>)");
    return std::regex_search(bytes, m, hex) ? FromHex(m[1].str()) : std::string();
  };
  // The file key is wrapped with a zero vector that the file does not store. It is put in front
  // here because DecryptAes256 takes its vector from the first 16 bytes.
  auto unwrap = [](std::string_view key, std::string_view wrapped) {
    return DecryptAes256(key, std::string(16, '\0') + std::string(wrapped), true, false);
  };
  for (int file = 0; file < 40; ++file) {
    int status = 0;
    // The little file has no cross-reference table: qpdf rebuilds it and says so (status 3).
    Shell("qpdf --encrypt user owner 256 -- '" + plain + "' '" + encrypted + "' 2>&1", &status);
    ASSERT_TRUE(status == 0 || status == 3) << status;
    const std::string bytes = ReadFile(encrypted);
    const std::string u = entry(bytes, "U"), o = entry(bytes, "O"), ue = entry(bytes, "UE"),
                      oe = entry(bytes, "OE"), perms = entry(bytes, "Perms");
    // A size other than 48 ends the test here, before the substr calls below could read at offsets
    // the string does not have.
    ASSERT_EQ(u.size(), 48u) << bytes;
    ASSERT_EQ(o.size(), 48u);
    EXPECT_EQ(Hex(HashR6("user", u.substr(32, 8), {})), Hex(u.substr(0, 32))) << file;
    EXPECT_EQ(Hex(HashR6("owner", o.substr(32, 8), u)), Hex(o.substr(0, 32))) << file;
    // The second salt, bytes 40 to 47, gives the key that unwraps the file key; the first salt
    // merely checks the password. The user and owner ways must arrive at the same file key.
    const std::string fromUser = unwrap(HashR6("user", u.substr(40, 8), {}), ue);
    const std::string fromOwner = unwrap(HashR6("owner", o.substr(40, 8), u), oe);
    EXPECT_EQ(Hex(fromUser), Hex(fromOwner)) << file;
    // Bytes 9 to 11 of the decrypted Perms are a fixed mark, which a wrong file key would not
    // bring out.
    EXPECT_EQ(DecryptAes256(fromUser, perms, false).substr(9, 3), "adb") << file;
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
