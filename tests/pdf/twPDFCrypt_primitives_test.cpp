// MD5, RC4, password forms, permission values and the settings object.
#include <gtest/gtest.h>

#include <string>

#include "pdf/twPDFCrypt.hpp"
#include "pdf/twPDFCryptText.hpp"

namespace qp {
namespace {

using P = TtwUserPermissionsType;

TEST(MD5, Rfc1321TestSuite) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "D41D8CD98F00B204E9800998ECF8427E"},
      {"a", "0CC175B9C0F1B6A831C399E269772661"},
      {"abc", "900150983CD24FB0D6963F7D28E17F72"},
      {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
      {"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "D174AB98D277D9F5A5611C2C9F419D9F"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57EDF4A22BE3C955AC49DA2E2107B67A"}};
  for (const auto& [text, digest] : cases) {
    EXPECT_EQ(HexUpper(TtwMD5::Digest(text)), digest) << text;
    // Fed in uneven pieces.
    TtwMD5 md5;
    // The pieces are 7 bytes long and substr shortens the last one, so the 80-character text
    // arrives as eleven pieces of 7 and one of 3. The piece that starts at 63 crosses MD5's
    // 64-byte block boundary, which tests the carry-over between calls. The empty text never
    // enters the loop, so Final runs without any Update.
    for (std::size_t i = 0; i < text.size(); i += 7) md5.Update(std::string_view(text).substr(i, 7));
    EXPECT_EQ(HexUpper(md5.Final()), digest) << text;
  }
}

// Returns a view of the caller's characters without copying them. A temporary string may be passed
// only where the span is used up within the same full expression.
std::span<const std::uint8_t> Bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(RC4, KnownVectorsAndKeyLengths) {
  EXPECT_EQ(HexUpper(TtwRC4::Crypt(Bytes("Key"), "Plaintext")), "BBF316E8D940AF0AD3");
  EXPECT_EQ(HexUpper(TtwRC4::Crypt(Bytes("Wiki"), "pedia")), "1021BF0420");
  EXPECT_EQ(HexUpper(TtwRC4::Crypt(Bytes("Secret"), "Attack at dawn")), "459448701A190F4FA514250A38D4");
  const std::string cipher = TtwRC4::Crypt(Bytes("Key"), "Plaintext");
  // RC4 XORs the data with a keystream made from the key alone, so a second Crypt with the same
  // key undoes the first. This works only because each call starts the keystream anew.
  EXPECT_EQ(TtwRC4::Crypt(Bytes("Key"), cipher), "Plaintext");
  // 0 and 257 lie just outside the accepted key lengths of 1 to 256 bytes.
  for (const std::size_t n : {std::size_t{0}, std::size_t{257}}) {
    const std::string key(n, 'k');
    try {
      TtwRC4 rc4(Bytes(key));
      // FAIL returns from the test and throws nothing, so the catch below cannot hide a
      // constructor that accepted the key.
      FAIL() << n;
    } catch (const EPDFCryptError& e) {
      EXPECT_STREQ(e.what(), "RC4: Invalid key length");
    }
  }
  EXPECT_NO_THROW(TtwRC4(Bytes(std::string(256, 'k'))));
}

TEST(PDFPassword, PaddingAndPDFDocEncoding) {
  const TtwPaddedPassword empty = PadPassword("");
  EXPECT_EQ(empty, kPasswordPadding);
  // The padding is appended from its own first byte, not from the matching position. After two
  // characters ab[2] is padding byte 0 (0x28), and ab[31] is padding byte 29 (0x53).
  const TtwPaddedPassword ab = PadPassword("ab");
  EXPECT_EQ(ab[0], 'a');
  EXPECT_EQ(ab[2], 0x28);
  EXPECT_EQ(ab[31], 0x53);
  EXPECT_EQ(UnpadPassword(ab), "ab");
  EXPECT_EQ(UnpadPassword(empty), "");
  // Only the first 32 characters of a password count. Forty of them leave no room for padding, so
  // unpadding gives back the 32 that were kept.
  EXPECT_EQ(UnpadPassword(PadPassword(std::string(40, 'x'))), std::string(32, 'x'));

  EXPECT_EQ(Utf8ToPDFDocEncoding("p\xC3\xA4sswort"), std::optional<std::string>("p\xE4sswort"));
  // The euro sign and the bullet have codes of their own in PDFDocEncoding, 0xA0 and 0x80. Copying
  // the low byte of the code point would therefore be wrong here, though it works for the letter
  // above.
  EXPECT_EQ(Utf8ToPDFDocEncoding("\xE2\x82\xAC\xE2\x80\xA2"), std::optional<std::string>("\xA0\x80"));
  EXPECT_FALSE(Utf8ToPDFDocEncoding("\xE6\x97\xA5"));  // a CJK character
  EXPECT_FALSE(Utf8ToPDFDocEncoding("\xFF"));          // not UTF-8
  EXPECT_EQ(PDFDocEncodingToUtf8("p\xE4\xA0"), "p\xC3\xA4\xE2\x82\xAC");
}

TEST(PDFPermissions, PValues) {
  const auto all = TtwUserPermissions::All();
  const TtwUserPermissions none;
  EXPECT_EQ(PermissionsToP(all, TtwPDFEncryptionLevel::el40bit), -4);
  EXPECT_EQ(PermissionsToP(all, TtwPDFEncryptionLevel::el128bit), -4);
  // As 32 bits, -64 is 0xFFFFFFC0: the four right bits of revision 2 (values 4 to 32) are clear
  // along with the two lowest bits. The 128-bit level also clears the values 256 to 2048, and -64
  // - 3840 gives -3904.
  EXPECT_EQ(PermissionsToP(none, TtwPDFEncryptionLevel::el40bit), -64);
  EXPECT_EQ(PermissionsToP(none, TtwPDFEncryptionLevel::el128bit), -3904);
  // High-resolution printing needs printing.
  EXPECT_EQ(PermissionsToP({P::AllowHighResPrint}, TtwPDFEncryptionLevel::el128bit), -3904);
  // 4 is the print bit and 2048 the high-resolution bit. The second is set only when the first is,
  // so both have to be granted to get the sum.
  EXPECT_EQ(PermissionsToP({P::AllowHighResPrint, P::AllowPrint}, TtwPDFEncryptionLevel::el128bit), -3904 + 4 + 2048);
  const TtwUserPermissions some{P::AllowCopy, P::AllowFormFill, P::AllowPrint};
  EXPECT_EQ(PermissionsFromP(PermissionsToP(some, TtwPDFEncryptionLevel::el128bit), 3), some);
  // Revision 2 knows only four bits; the others stay.
  const auto r2 = PermissionsFromP(-64, 2);
  EXPECT_FALSE(r2.Has(P::AllowPrint));
  EXPECT_TRUE(r2.Has(P::AllowFormFill));
}

TEST(PDFEncryptionSettings, DefaultsAndLock) {
  TtwPDFEncryptionSettings s;
  EXPECT_FALSE(s.Enabled());
  EXPECT_EQ(s.Level(), TtwPDFEncryptionLevel::el128bit);
  EXPECT_EQ(s.OwnerPassword(), "");
  EXPECT_EQ(s.UserPassword(), "");
  EXPECT_EQ(s.UserPermissions().Byte(), 0xFF);
  EXPECT_TRUE(s.ChangesAllowed());
  s.SetOwnerPassword("owner");
  EXPECT_EQ(s.OwnerPassword(), "owner");
  s.LockChanges();
  // The lock changes what the getter shows, not what is stored. Code that needs the real password
  // while the settings are locked has to ask for the effective one.
  EXPECT_EQ(s.OwnerPassword(), "");  // hidden while locked
  EXPECT_EQ(s.EffectiveOwnerPassword(), "owner");
  try {
    s.SetUserPassword("x");
    FAIL();
  } catch (const EEncryptionSettingsLocked& e) {
    EXPECT_STREQ(e.what(), "User cannot change encryption settings");
  }
  EXPECT_THROW(s.SetEnabled(true), EEncryptionSettingsLocked);
  EXPECT_THROW(s.SetLevel(TtwPDFEncryptionLevel::el40bit), EEncryptionSettingsLocked);
  // Even the empty text that the getter now shows is refused: the lock is checked without regard
  // to the value.
  EXPECT_THROW(s.SetOwnerPassword(""), EEncryptionSettingsLocked);
  EXPECT_THROW(s.SetUserPermissions({}), EEncryptionSettingsLocked);
}

TEST(PDFCryptRandom, SeededIsRepeatableSystemIsNot) {
  EXPECT_EQ(GeneratePassword(SeededRandomBytes("a")), GeneratePassword(SeededRandomBytes("a")));
  EXPECT_NE(GeneratePassword(SeededRandomBytes("a")), GeneratePassword(SeededRandomBytes("b")));
  // Both passwords are drawn from the same source object, so its output has to move on from call
  // to call and not merely differ between objects.
  const auto sys = SystemRandomBytes();
  const std::string p = GeneratePassword(sys);
  EXPECT_EQ(p.size(), 32u);
  EXPECT_NE(p, GeneratePassword(sys));
}

}  // namespace
}  // namespace qp
