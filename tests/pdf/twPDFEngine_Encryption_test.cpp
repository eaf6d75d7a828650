// Encrypted PDF output: both revisions, permissions, and every string and
// stream readable with the user password.
#include <gtest/gtest.h>

#include "tests/pdf/twPDFEngine_support.hpp"

namespace qp::test {
namespace {

// One run of the parameterised test. Revision, print and modify hold the text that qpdf prints, so
// they are compared as strings and must agree with the level and permissions beside them.
struct CryptCase {
  TtwPDFEncryptionLevel level;
  const char* revision;
  TtwUserPermissions permissions;
  const char* print;   // qpdf's "print low resolution" / "print high resolution" answer
  const char* modify;  // qpdf's "modify other" answer
};

class PdfEncryptionTest : public PdfEngineTest, public ::testing::WithParamInterface<CryptCase> {};

TEST_P(PdfEncryptionTest, OpensWithPasswordsAndKeepsPermissions) {
  const CryptCase& c = GetParam();
  engine->Encryption.SetEnabled(true);
  engine->Encryption.SetLevel(c.level);
  engine->Encryption.SetUserPassword("user");
  engine->Encryption.SetOwnerPassword("owner");
  engine->Encryption.SetUserPermissions(c.permissions);
  // The Cyrillic letter is not in PDFDocEncoding, so this title cannot be stored as single-byte
  // text. It shows that a Unicode string also survives encryption.
  engine->DocInfo.Title = u"Secret \u0416 title";
  engine->Font.Name = "DejaVu Sans";
  engine->BeginDoc();
  // Brackets delimit literal strings in PDF, so this text also checks that escaping and encryption
  // work together.
  engine->TextOut(u"Encrypted text (with brackets)", 72, 72);
  engine->TextOut(u"\u041A\u0438\u0440\u0438\u043B\u043B\u0438\u0446\u0430", 72, 100);
  engine->TextOut(u"Link http://example.com/x and C:\\a b\\c.txt", 72, 130);
  engine->EndDoc();

  // Each password has to open the file by itself. These are assertions because the tool output
  // read below would mean nothing if the file did not open.
  ASSERT_TRUE(QpdfClean(Pdf(), "user"));
  ASSERT_TRUE(QpdfClean(Pdf(), "owner"));
  // The user password is given on purpose, so that qpdf reports the restricted rights. The last
  // check on this output makes sure that it was not accepted as the owner password.
  const std::string shown =
      RunTool("qpdf --show-encryption --password=user '" + Pdf().string() + "'").output;
  EXPECT_NE(shown.find(std::string("R = ") + c.revision), std::string::npos) << shown;
  EXPECT_NE(shown.find(std::string("print low resolution: ") + c.print), std::string::npos)
      << shown;
  EXPECT_NE(shown.find(std::string("modify other: ") + c.modify), std::string::npos) << shown;
  EXPECT_NE(shown.find("Supplied password is user password"), std::string::npos) << shown;

  const std::string text =
      RunTool("pdftotext -q -enc UTF-8 -upw user '" + Pdf().string() + "' -").output;
  EXPECT_NE(text.find("Encrypted text (with brackets)"), std::string::npos) << text;
  EXPECT_NE(text.find("\u041A\u0438\u0440\u0438\u043B\u043B\u0438\u0446\u0430"), std::string::npos);
  const std::string info = PdfInfo(Pdf(), "-upw user");
  EXPECT_EQ(InfoValue(info, "Title"), "Secret \u0416 title") << info;
  EXPECT_EQ(InfoValue(info, "Producer"), "Tarnwell Quillpress V1.2") << info;
  EXPECT_EQ(InfoValue(info, "Encrypted").substr(0, 3), "yes") << info;

  // Link strings are encrypted with their object: they decrypt to the text.
  const std::string json =
      RunTool("qpdf --json --password=user '" + Pdf().string() + "'").output;
  EXPECT_NE(json.find("http://example.com/x"), std::string::npos);
  EXPECT_NE(json.find("/C/a b/c.txt"), std::string::npos);
  // From here the raw file is searched, not a decrypted view. The blank after the key keeps longer
  // names that begin the same way from matching.
  EXPECT_NE(Bytes().find("/Encrypt "), std::string::npos);
  EXPECT_EQ(Bytes().find("Encrypted text"), std::string::npos);
}

// Each level runs once with all rights and once with a restricted set. Copying alone must leave
// printing and modifying refused under revision 2. Under revision 3, printing is granted together
// with its high-resolution form, because the latter has no effect by itself.
INSTANTIATE_TEST_SUITE_P(
    Revisions, PdfEncryptionTest,
    ::testing::Values(
        CryptCase{TtwPDFEncryptionLevel::el40bit, "2", TtwUserPermissions::All(), "allowed",
                  "allowed"},
        CryptCase{TtwPDFEncryptionLevel::el40bit, "2",
                  TtwUserPermissions{TtwUserPermissionsType::AllowCopy}, "not allowed",
                  "not allowed"},
        CryptCase{TtwPDFEncryptionLevel::el128bit, "3", TtwUserPermissions::All(), "allowed",
                  "allowed"},
        CryptCase{TtwPDFEncryptionLevel::el128bit, "3",
                  TtwUserPermissions{TtwUserPermissionsType::AllowPrint,
                                     TtwUserPermissionsType::AllowHighResPrint},
                  "allowed", "not allowed"}));

// No owner password with restricted rights: the empty password is only the
// user password, and the generated one is offered.
TEST_F(PdfEngineTest, EmptyOwnerPasswordDoesNotGiveOwnerRights) {
  // Neither password is set here, and the level keeps its default.
  engine->Encryption.SetEnabled(true);
  engine->Encryption.SetUserPermissions(TtwUserPermissions{TtwUserPermissionsType::AllowPrint});
  WriteText(u"view only");
  // No password is passed, so the file must open with the empty user password. The user has to be
  // able to view it without being asked for one.
  ASSERT_TRUE(QpdfClean(Pdf()));
  const std::string shown = RunTool("qpdf --show-encryption '" + Pdf().string() + "'").output;
  EXPECT_NE(shown.find("Supplied password is user password"), std::string::npos) << shown;
  // The generated password is read after the document has been written. It is the caller's way to
  // learn the owner password that was used in place of the empty one.
  EXPECT_FALSE(engine->GeneratedOwnerPassword().empty());
}

}  // namespace
}  // namespace qp::test
