// Encrypted files written with our handler and opened by qpdf and poppler;
// our reader's side authenticating the same files.
#include <gtest/gtest.h>

#include <string>

#include "pdf/twPDFCrypt.hpp"
#include "pdf/twPDFCryptText.hpp"
#include "tests/pdf/twFilters_pdfkit.hpp"
#include "tests/support/tempdir.hpp"

namespace qp {
namespace {

using P = TtwUserPermissionsType;
using L = TtwPDFEncryptionLevel;
using namespace std::string_literals;

// Checks the PDF encryption code against other tools and against its own decrypting side. A small
// document is built by hand, its page content and title are encrypted, and qpdf and pdftotext must
// open it with the right password. Further tests pass the encryptor's identifier, O, U and P
// values and the method to the decryptor before calling Authenticate, then compare the recovered
// settings and the key. The last test does the same with values from a file that qpdf encrypted.
// Seeded random sources and fixed identifiers make the written files repeatable.
const char kContent[] = "BT /F1 24 Tf 20 40 Td (Quillpress secret text) Tj ET";
const char kTitle[] = "Plain title of the document";

struct Written {
  std::string bytes;
  std::string key_hex;
  std::int32_t P;
  // Tells the test which role qpdf should report when the user and owner passwords in the settings
  // are equal.
  bool owner_generated;
};

// Objects get their numbers from the order of the Add calls: 4 is the content, 5 the font, 6 the
// information dictionary and 7 the encryption dictionary. The references, the trailer and the
// numbers passed to the encryptor all rely on that order.
Written WriteEncrypted(const TtwPDFEncryptionSettings& s) {
  const auto id = TtwPDFEncryption::DeterministicFileIdentifier("testpdf", "D:20240102030405");
  TtwPDFEncryption enc(s, id, SeededRandomBytes("test"));
  test::MiniPdf pdf;
  pdf.Add("<</Type/Catalog/Pages 2 0 R>>");
  pdf.Add("<</Type/Pages/Kids[3 0 R]/Count 1>>");
  pdf.Add("<</Type/Page/Parent 2 0 R/MediaBox[0 0 400 100]/Resources<</Font<</F1 5 0 R>>>>/Contents 4 0 R>>");
  // The braces are needed: with parentheses this line would declare a function with a parameter
  // named kContent.
  TtwExtMemStream content{std::string_view(kContent)};
  // The key for each object is derived from its number, so 4 must be the number that AddStream
  // assigns next. Inserting an object before it without changing this argument would make readers
  // decrypt with a different key.
  enc.EncryptStream(content, 4);
  pdf.AddStream("", content.ToString());
  pdf.Add("<</Type/Font/Subtype/Type1/BaseFont/Helvetica/Encoding/WinAnsiEncoding>>");
  // The encrypted title can contain any byte, including parentheses, so it is written as a
  // hexadecimal string.
  pdf.Add("<</Title <" + HexUpper(enc.EncryptString(kTitle, 6)) + ">>>");
  // The encryption dictionary itself stays unencrypted, since a reader needs its values to work
  // out the key.
  pdf.Add("<<" + enc.EncryptDictionaryBody() + ">>");
  // The first identifier is an input to the key, so the file must carry the same one the encryptor
  // was given.
  pdf.TrailerExtra = "/Info 6 0 R/Encrypt 7 0 R/ID [<" + enc.FileIdHex() + "><" + enc.FileIdHex() + ">]";
  return {pdf.Bytes(), HexUpper(enc.Key()), enc.PValue(), enc.OwnerPasswordGenerated()};
}

TtwPDFEncryptionSettings Settings(L level, std::string user, std::string owner, TtwUserPermissions perms) {
  TtwPDFEncryptionSettings s;
  s.SetEnabled(true);
  s.SetLevel(level);
  s.SetUserPassword(std::move(user));
  s.SetOwnerPassword(std::move(owner));
  s.SetUserPermissions(perms);
  return s;
}

// HexUpper writes capital digits while qpdf prints the key in small ones. The cast is needed
// because std::tolower is undefined for most negative values, which a plain char may hold.
std::string Lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

struct Case {
  const char* name;
  L level;
  const char* user;
  const char* owner;
  TtwUserPermissions perms;
  int R;
  // The signed permission value as text. In r2_user_owner_noprint, -40 is -4 with the bits for
  // printing (4) and annotating (32) cleared. In r3_lowres_print, -3388 is the -3904 of no
  // permissions plus 4 for printing and 512 for accessibility.
  const char* P;
  const char* print_line;  // as qpdf --show-encryption reports it
};

class EncryptedFile : public ::testing::TestWithParam<Case> {};

TEST_P(EncryptedFile, QpdfAndPopplerOpenIt) {
  QP_REQUIRE_TOOL("qpdf");
  const Case& c = GetParam();
  const Written w = WriteEncrypted(Settings(c.level, c.user, c.owner, c.perms));
  test::TempDir dir;
  const auto file = (dir / "e.pdf").string();
  test::write_file(file, w.bytes);
  const std::string user = c.user;
  const std::string pw = " --password='" + user + "' ";

  const auto check = test::RunTool("qpdf --check" + pw + "'" + file + "' 2>&1");
  EXPECT_EQ(check.exit_code, 0) << check.output;
  EXPECT_EQ(check.output.find("WARNING"), std::string::npos) << check.output;

  const auto shown = test::RunTool("qpdf --show-encryption --show-encryption-key" + pw + "'" + file + "' 2>&1");
  // The line break in the searched text ends the number, so an expected "-4" cannot match "-40".
  EXPECT_NE(shown.output.find("R = " + std::to_string(c.R) + "\n"), std::string::npos) << shown.output;
  EXPECT_NE(shown.output.find(std::string("P = ") + c.P + "\n"), std::string::npos) << shown.output;
  EXPECT_NE(shown.output.find(c.print_line), std::string::npos) << shown.output;
  // qpdf works out the key from the password and the file alone, so a match confirms the whole
  // derivation and not just that the file opens.
  EXPECT_NE(shown.output.find("Encryption key = " + Lower(w.key_hex) + "\n"), std::string::npos) << shown.output;
  // An owner password that differs from the user password (given or
  // generated) keeps the user password from granting owner rights.
  const bool same = std::string(c.owner) == c.user && !w.owner_generated;
  // Equal passwords are not enough to expect the owner role. When both are empty but an owner
  // password was generated, the empty password must open the file with user rights only.
  EXPECT_NE(shown.output.find(same ? "Supplied password is owner password" : "Supplied password is user password"),
            std::string::npos) << shown.output;

  const auto decrypted = (dir / "d.pdf").string();
  // The --qdf option writes streams uncompressed, which allows the plain search for the content
  // and title below.
  ASSERT_EQ(test::RunTool("qpdf --decrypt --qdf" + pw + "'" + file + "' '" + decrypted + "'").exit_code, 0);
  const std::string plain = test::read_file(decrypted);
  EXPECT_NE(plain.find(kContent), std::string::npos);
  EXPECT_NE(plain.find(kTitle), std::string::npos);

  // The first character is NUL for an empty password, so cases without a user password skip the
  // rejection check.
  if (*c.user) {
    const auto wrong = test::RunTool("qpdf --check --password=wrong '" + file + "' 2>&1");
    EXPECT_NE(wrong.exit_code, 0);
    EXPECT_NE(wrong.output.find("invalid password"), std::string::npos) << wrong.output;
  }
  // Without pdftotext only this part is left out, whereas without qpdf the whole test is skipped.
  if (test::HaveTool("pdftotext")) {
    const auto text = test::RunTool("pdftotext -upw '" + user + "' '" + file + "' - 2>&1");
    EXPECT_NE(text.output.find("Quillpress secret text"), std::string::npos) << text.output;
  }
  if (std::string(c.owner).size() > 0) {
    const auto owner = test::RunTool("qpdf --show-encryption --password='" + std::string(c.owner) + "' '" + file + "' 2>&1");
    EXPECT_NE(owner.output.find("Supplied password is owner password"), std::string::npos) << owner.output;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EncryptedFile,
    ::testing::Values(
        Case{"r2_all_empty", L::el40bit, "", "", TtwUserPermissions::All(), 2, "-4", "print high resolution: allowed"},
        Case{"r2_user_owner_noprint", L::el40bit, "user1", "owner1", {P::AllowCopy, P::AllowModify}, 2, "-40",
             "print low resolution: not allowed"},
        Case{"r3_all_user", L::el128bit, "user2", "owner2", TtwUserPermissions::All(), 3, "-4",
             "print high resolution: allowed"},
        Case{"r3_none_empty", L::el128bit, "", "", TtwUserPermissions(), 3, "-3904", "print low resolution: not allowed"},
        Case{"r3_lowres_print", L::el128bit, "u", "", {P::AllowPrint, P::AllowAccessibility}, 3, "-3388",
             "print high resolution: not allowed"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(EncryptedFile, NonAsciiPasswordIsWrittenInPDFDocEncoding) {
  QP_REQUIRE_TOOL("qpdf");
  // The two UTF-8 bytes C3 A4 stand for one letter, which PDFDocEncoding stores as the single byte
  // E4. The password file below holds that form.
  const Written w = WriteEncrypted(Settings(L::el128bit, "p\xC3\xA4sswort", "o", TtwUserPermissions::All()));
  test::TempDir dir;
  const auto file = (dir / "e.pdf").string();
  test::write_file(file, w.bytes);
  const auto pw = (dir / "pw").string();
  test::write_file(pw, "p\xE4sswort\n");
  // A password file with the bytes mode hands qpdf exactly these bytes, without conversion by the
  // shell or the locale.
  EXPECT_EQ(test::RunTool("qpdf --check --password-mode=bytes --password-file='" + pw + "' '" + file + "' >/dev/null 2>&1").exit_code, 0);
  // The same password typed in UTF-8 is a different password.
  test::write_file(pw, "p\xC3\xA4sswort\n");
  // Password recovery is switched off because qpdf would otherwise try other encodings of the
  // password and could still open the file.
  EXPECT_NE(test::RunTool("qpdf --check --suppress-password-recovery --password-mode=bytes --password-file='" + pw + "' '" + file + "' >/dev/null 2>&1").exit_code, 0);
  // This character has no place in PDFDocEncoding, so building the encryption must fail instead of
  // writing a password nobody could type.
  EXPECT_THROW(WriteEncrypted(Settings(L::el128bit, "\xE6\x97\xA5", "o", TtwUserPermissions::All())), EPDFCryptError);
}

TEST(EncryptedFile, DeterministicOutputAndDistinctIdentifiers) {
  const auto s = Settings(L::el128bit, "u", "", {P::AllowPrint});
  // An empty owner password with restricted permissions leads to a generated one, so this also
  // shows that the generated password depends only on the seed.
  EXPECT_EQ(WriteEncrypted(s).bytes, WriteEncrypted(s).bytes);
  const auto sys = SystemRandomBytes();
  // Both calls share one random source, so the second must draw fresh bytes. The deterministic
  // form below has to change when the date differs by a single second.
  EXPECT_NE(TtwPDFEncryption::RandomFileIdentifier(sys), TtwPDFEncryption::RandomFileIdentifier(sys));
  EXPECT_NE(TtwPDFEncryption::DeterministicFileIdentifier("a.pdf", "D:20240101000000"),
            TtwPDFEncryption::DeterministicFileIdentifier("a.pdf", "D:20240101000001"));
}

TEST(EncryptedFile, DictionaryEntries) {
  const auto id = TtwPDFEncryption::DeterministicFileIdentifier("x", "y");
  TtwPDFEncryption r2(Settings(L::el40bit, "", "", TtwUserPermissions::All()), id, SeededRandomBytes("s"));
  const std::string b2 = r2.EncryptDictionaryBody();
  // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(b2.rfind("/V 1/R 2/P -4/Filter/Standard/O <", 0), 0u) << b2;
  // O and U are 32 bytes each, written as 64 hexadecimal digits, which adds 128 characters to the
  // fixed text.
  EXPECT_EQ(b2.size(), std::string("/V 1/R 2/P -4/Filter/Standard/O <>/U <>\r\n").size() + 128);
  // With every permission granted there is nothing to protect, so an empty owner password is not
  // replaced by a generated one.
  EXPECT_FALSE(r2.OwnerPasswordGenerated());
  TtwPDFEncryption r3(Settings(L::el128bit, "", "", TtwUserPermissions::All()), id, SeededRandomBytes("s"));
  EXPECT_EQ(r3.EncryptDictionaryBody().rfind("/V 2/R 3/P -4/Length 128/Filter/Standard/O <", 0), 0u);
  // Strings keep their length, and are not trimmed.
  EXPECT_EQ(r3.EncryptString(" a \0 b "s, 9).size(), 7u);
  EXPECT_EQ(r3.EncryptString("", 9), "");
}

// Our reader's side on files our writer made.
struct AuthCase {
  L level;
  const char* user;
  const char* owner;
  const char* password;
  bool ok;
  // Looked at only when the password is accepted, because the test returns early for a rejected
  // one.
  bool owner_rights;
};

class DecryptAuthenticate : public ::testing::TestWithParam<AuthCase> {};

TEST_P(DecryptAuthenticate, PasswordsAndSettings) {
  const AuthCase& c = GetParam();
  const TtwUserPermissions perms{P::AllowCopy, P::AllowPrint};
  const auto id = TtwPDFEncryption::DeterministicFileIdentifier("f.pdf", "D:2024");
  TtwPDFEncryption enc(Settings(c.level, c.user, c.owner, perms), id, SeededRandomBytes("w"));

  TtwPDFDecrypt dec(SeededRandomBytes("r"));
  // The values go in as hexadecimal strings with their angle brackets, the form they have in a PDF
  // file.
  dec.SetFileId("<" + enc.FileIdHex() + ">");
  dec.SetO("<" + HexUpper(enc.O()) + ">");
  dec.SetU("<" + HexUpper(enc.U()) + ">");
  dec.SetP(enc.PValue());
  TtwPDFEncryptionMethod m;
  // The method must agree with the level used for encryption: 40 bits is version 1 with revision
  // 2, and 128 bits is version 2 with revision 3. Another revision derives a different key.
  m.V = c.level == L::el40bit ? 1 : 2;
  m.R = c.level == L::el40bit ? 2 : 3;
  m.LengthBits = c.level == L::el40bit ? 40 : 128;
  dec.SetMethod(m);

  TtwPDFEncryptionSettings got;
  ASSERT_EQ(dec.Authenticate(got, c.password), c.ok);
  if (!c.ok) return;
  EXPECT_EQ(dec.OwnerAuthenticated(), c.owner_rights);
  EXPECT_TRUE(got.Enabled());
  EXPECT_EQ(got.Level(), c.level);
  // Holds for the owner password too: the O entry contains the user password encrypted under the
  // owner's, so the decryptor can recover it. The result is compared as UTF-8, the form in which
  // it was set.
  EXPECT_EQ(got.UserPassword(), c.user);
  EXPECT_EQ(got.ChangesAllowed(), c.owner_rights);
  if (c.owner_rights) {
    EXPECT_EQ(got.OwnerPassword(), c.password);
  } else {
    EXPECT_EQ(got.OwnerPassword(), "");  // locked
    // After opening with user rights the original owner password is unknown. It reads as empty,
    // while the effective one is a 32-character replacement.
    EXPECT_EQ(got.EffectiveOwnerPassword().size(), 32u);  // generated
  }
  EXPECT_TRUE(got.UserPermissions().Has(P::AllowCopy));
  EXPECT_FALSE(got.UserPermissions().Has(P::AllowModify));
  // The file has one key, so either password must lead to the key the encryptor used.
  EXPECT_EQ(std::vector<std::uint8_t>(dec.Key().begin(), dec.Key().end()),
            std::vector<std::uint8_t>(enc.Key().begin(), enc.Key().end()));
  const std::string secret = "some (text)\r\n";
  // Object number 12 and generation 1 are passed on both sides, as both are part of the object's
  // key.
  EXPECT_EQ(dec.DecryptString(enc.EncryptString(secret, 12, 1), 12, 1), secret);
  TtwExtMemStream stream{std::string_view("stream data")};
  enc.EncryptStream(stream, 4);
  dec.DecryptStream(stream, 4);
  EXPECT_EQ(stream.ToString(), "stream data");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DecryptAuthenticate,
    ::testing::Values(AuthCase{L::el40bit, "user", "owner", "owner", true, true},
                      AuthCase{L::el40bit, "user", "owner", "user", true, false},
                      AuthCase{L::el40bit, "user", "owner", "other", false, false},
                      AuthCase{L::el128bit, "user", "owner", "owner", true, true},
                      AuthCase{L::el128bit, "user", "owner", "user", true, false},
                      AuthCase{L::el128bit, "user", "owner", "", false, false},
                      AuthCase{L::el128bit, "", "owner", "", true, false},
                      AuthCase{L::el128bit, "p\xC3\xA4sswort", "\xE2\x82\xAC" "owner", "\xE2\x82\xAC" "owner", true, true},
                      AuthCase{L::el128bit, "p\xC3\xA4sswort", "o", "p\xC3\xA4sswort", true, false}));

TEST(DecryptAuthenticate, EmptyOwnerPasswordWithRestrictionsGivesNoOwnerRights) {
  const auto id = TtwPDFEncryption::DeterministicFileIdentifier("f", "d");
  TtwPDFEncryption enc(Settings(L::el128bit, "", "", {P::AllowPrint}), id, SeededRandomBytes("w"));
  EXPECT_TRUE(enc.OwnerPasswordGenerated());
  TtwPDFDecrypt dec;
  // This setter takes the raw identifier bytes, unlike SetFileId, which parses text from the file.
  dec.SetFileIdBytes(std::string(id.begin(), id.end()));
  dec.SetO(std::string(enc.O().begin(), enc.O().end()));
  dec.SetU(std::string(enc.U().begin(), enc.U().end()));
  dec.SetP(enc.PValue());
  dec.SetMethod({"Standard", 2, 3, 128, "", true});
  TtwPDFEncryptionSettings got;
  ASSERT_TRUE(dec.Authenticate(got, ""));
  EXPECT_FALSE(dec.OwnerAuthenticated());
  EXPECT_FALSE(got.ChangesAllowed());
  TtwPDFEncryptionSettings owner;
  // The same decryptor is used again, and OwnerAuthenticated must now reflect this later call
  // instead of the earlier user login.
  EXPECT_TRUE(dec.Authenticate(owner, enc.GeneratedOwnerPassword()));
  EXPECT_TRUE(dec.OwnerAuthenticated());
}

TEST(DecryptValues, BadTextsRaiseTheMessages) {
  TtwPDFDecrypt dec;
  const struct {
    // A pointer to the setter lets one loop cover the identifier, O and U, each with its own
    // message.
    void (TtwPDFDecrypt::*set)(std::string_view);
    std::string text;
    const char* message;
  } cases[] = {
      {&TtwPDFDecrypt::SetFileId, "", "Invalid FileId."},
      {&TtwPDFDecrypt::SetFileId, std::string(40, 'x'), "Invalid FileId."},
      {&TtwPDFDecrypt::SetFileId, "<zz>", "Invalid FileId."},
      {&TtwPDFDecrypt::SetO, "", "Invalid Owner Key."},
      {&TtwPDFDecrypt::SetO, "<0011>", "Invalid Owner Key."},
      {&TtwPDFDecrypt::SetO, "<" + std::string(64, 'G') + ">", "Invalid Owner Key."},
      {&TtwPDFDecrypt::SetU, "", "Invalid User Key."},
      {&TtwPDFDecrypt::SetU, "(short)", "Invalid User Key."},
  };
  for (const auto& c : cases) {
    try {
      (dec.*c.set)(c.text);
      FAIL() << c.text;
    } catch (const EPDFCryptError& e) {
      EXPECT_STREQ(e.what(), c.message) << c.text;
    }
  }
  // Accepted forms.
  EXPECT_NO_THROW(dec.SetFileId("0123456789ABCDEF0123456789abcdef"));
  // 32 hexadecimal digits without brackets are read as 16 bytes, while "short id" is not
  // hexadecimal and is kept as its 8 characters.
  EXPECT_EQ(dec.FileIdBytes().size(), 16u);
  EXPECT_NO_THROW(dec.SetFileId("short id"));
  EXPECT_EQ(dec.FileIdBytes().size(), 8u);
  // A literal with escapes: \( \) \\ and octal give 32 bytes.
  std::string literal = "(\\(\\)\\\\\\001";
  // Four escapes give four bytes and the 28 letters bring the total to the required 32. The
  // enclosing parentheses are not part of the value, so index 0 is the escaped "(" and index 3 the
  // octal 001.
  literal += std::string(28, 'a') + ")";
  EXPECT_NO_THROW(dec.SetO(literal));
  EXPECT_EQ(dec.O()[0], '(');
  EXPECT_EQ(dec.O()[3], 1);
}

struct MethodCase {
  // The rows fill this in order: handler name, V, R, key length in bits, name of the crypt filter
  // method, and a flag.
  TtwPDFEncryptionMethod method;
  const char* error;  // nullptr when supported
  int revision;
  std::size_t key_length;
};

class DecryptMethod : public ::testing::TestWithParam<MethodCase> {};

TEST_P(DecryptMethod, ChosenFromTheDictionary) {
  const MethodCase& c = GetParam();
  TtwPDFDecrypt dec;
  // Rows with a message expect SetMethod to throw, and their revision and key length of 0 are not
  // compared.
  if (c.error) {
    try {
      dec.SetMethod(c.method);
      FAIL();
    } catch (const EUnsupportedEncryption& e) {
      EXPECT_STREQ(e.what(), c.error);
    }
    return;
  }
  dec.SetMethod(c.method);
  EXPECT_EQ(dec.Revision(), c.revision);
  // The dictionary gives bits and KeyLength gives bytes, so 40 becomes 5 and 64 becomes 8. A
  // length of 44 is no whole number of bytes and is refused.
  EXPECT_EQ(dec.KeyLength(), c.key_length);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DecryptMethod,
    ::testing::Values(
        MethodCase{{"Standard", 1, 2, 40, "", true}, nullptr, 2, 5},
        MethodCase{{"Standard", 2, 3, 128, "", true}, nullptr, 3, 16},
        MethodCase{{"Standard", 2, 3, 64, "", true}, nullptr, 3, 8},
        MethodCase{{"Standard", 4, 4, 128, "V2", true}, nullptr, 4, 16},
        MethodCase{{"Standard", 4, 4, 128, "AESV2", true}, "AES encryption is not supported", 0, 0},
        MethodCase{{"Standard", 5, 6, 256, "AESV3", true}, "AES encryption is not supported", 0, 0},
        MethodCase{{"Standard", 2, 3, 44, "", true}, "Unsupported encryption key length (44)", 0, 0},
        MethodCase{{"Adobe.PubSec", 1, 2, 40, "", true}, "Unsupported security handler (Adobe.PubSec)", 0, 0},
        MethodCase{{"Standard", 3, 3, 128, "", true}, "Unsupported encryption version (3)", 0, 0}));

// A file that qpdf encrypted (RC4, 128 bits) opens with our reader's side.
TEST(DecryptAuthenticate, FileEncryptedByQpdf) {
  QP_REQUIRE_TOOL("qpdf");
  test::TempDir dir;
  const auto file = (dir / "q.pdf").string();
  // RC4 has to be requested by turning AES off, and qpdf demands explicit consent to weak
  // encryption before it will write such a file.
  ASSERT_EQ(test::RunTool("qpdf --empty --static-id --allow-weak-crypto --encrypt us ow 128 --use-aes=n "
                          "--print=none -- '" + file + "'").exit_code, 0);
  const auto key = test::RunTool("qpdf --show-encryption --show-encryption-key --password=us '" + file + "'").output;
  const std::string raw = test::read_file(file);
  // The values qpdf wrote, taken from its own output.
  auto after = [&](const std::string& key_name) {
    // Returns the value with its delimiters, as the setters accept it. A missing name gives an
    // empty string, which the setters reject.
    const auto pos = raw.find(key_name);
    if (pos == std::string::npos) return std::string();
    const auto start = raw.find_first_of("<(", pos);
    const auto end = raw.find_first_of(">)", start);
    return raw.substr(start, end - start + 1);
  };
  const std::string O = after("/O "), U = after("/U "), id = after("/ID [");
  ASSERT_FALSE(O.empty()) << raw.substr(0, 2000);
  const auto ppos = raw.find("/P ");
  ASSERT_NE(ppos, std::string::npos);
  TtwPDFDecrypt dec;
  dec.SetFileId(id);
  dec.SetO(O);
  dec.SetU(U);
  // The space in the searched name keeps "/Pages" from matching, and std::stoll stops at the first
  // character after the number.
  dec.SetP(std::stoll(raw.substr(ppos + 3)));
  dec.SetMethod({"Standard", 2, 3, 128, "", true});
  TtwPDFEncryptionSettings s;
  EXPECT_FALSE(dec.Authenticate(s, "nope"));
  // The failed attempt just before must leave the decryptor usable, as the owner password is tried
  // on the same object.
  ASSERT_TRUE(dec.Authenticate(s, "ow"));
  EXPECT_EQ(s.UserPassword(), "us");
  EXPECT_FALSE(s.UserPermissions().Has(P::AllowPrint));
  EXPECT_NE(key.find(Lower(HexUpper(dec.Key()))), std::string::npos) << key;
}

}  // namespace
}  // namespace qp
