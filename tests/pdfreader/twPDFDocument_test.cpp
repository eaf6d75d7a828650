// Opening, page operations and saving, checked with qpdf.
#include <gtest/gtest.h>

#include "pdf/reader/twCustomPDFDocument.hpp"
#include "pdf/twPDFCryptErrors.hpp"
#include "tests/pdfreader/pdf_builder.hpp"
#include "tests/support/tempdir.hpp"

namespace qp::pdfreader_test {
namespace {

namespace fs = std::filesystem;
using qp::test::read_file;
using qp::test::write_file;

// Pages count from 0 here. A missing page dictionary or stream gives an empty string, so a failed
// lookup shows up as a failed comparison and not as a crash. It reads /Contents as one stream,
// which is how Simple writes it.
std::string PageText(TtwCustomPDFDocument& doc, int page) {
  auto* d = doc.PageDict(page);
  auto* s = d ? AsStream(doc.Resolve(d->Find("/Contents"))) : nullptr;
  return s ? DecodeStreamData(*s) : std::string();
}

// Header replaces the builder's first line whole, including its newline.
struct HeaderCase {
  const char* name;
  std::string header;
  std::string version;  // "" when the file is refused
};

class Header : public ::testing::TestWithParam<HeaderCase> {};

// In JunkBefore the offsets count the three bytes "abc", since Build measures from the start of
// the string.
TEST_P(Header, VersionsAndJunkBeforeTheHeader) {
  const auto& c = GetParam();
  auto b = PdfBuilder::Simple();
  b.Header = c.header;
  std::string bytes = b.Build();
  TtwPDFDocument doc;
  if (c.version.empty()) {
    EXPECT_THROW(doc.LoadFromMemory(bytes), EInvalidHeader);
    return;
  }
  doc.LoadFromMemory(bytes);
  EXPECT_EQ(doc.PDFVersion(), c.version);
  EXPECT_EQ(doc.PageCount(), 1);
  // Eight characters are "%PDF-" and a version such as 1.4. They must come first, so the junk or
  // the PostScript line before the objects is not carried into the saved file.
  EXPECT_EQ(doc.SaveToString().substr(0, 8), "%PDF-" + c.version);
}

INSTANTIATE_TEST_SUITE_P(Table, Header,
                         ::testing::Values(HeaderCase{"Pdf17", "%PDF-1.7\n", "1.7"},
                                           HeaderCase{"Pdf20", "%PDF-2.0\n", "2.0"},
                                           HeaderCase{"JunkBefore", "abc%PDF-1.4\n", "1.4"},
                                           HeaderCase{"MissingHeaderReadAsViewersDo", "%!PS-Adobe-3.0\n", "1.4"}),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

TEST(PDFDocument, IncrementalUpdateNewestSectionWins) {
  auto b = PdfBuilder::Simple();
  std::string s = b.Build();
  const auto sx = s.rfind("startxref\n");
  // The old table's offset, taken from after the 10 characters of "startxref\n", becomes the /Prev
  // of the new section.
  const std::string prev = s.substr(sx + 10, s.find('\n', sx + 10) - sx - 10);
  const std::string text = "BT /F1 12 Tf 72 700 Td (Updated) Tj ET";
  const std::size_t obj = s.size();
  s += "11 0 obj\n<< /Length " + std::to_string(text.size()) + " >>\nstream\n" + text + "\nendstream\nendobj\n";
  const std::size_t xref = s.size();
  char line[32];
  std::snprintf(line, sizeof line, "%010zu 00000 n \n", obj);
  // The new table has one subsection with one entry, object 11. The other objects, the catalog
  // among them, are reachable only through /Prev, so both sections are needed and the newer must
  // win for 11.
  s += "xref\n11 1\n" + std::string(line) + "trailer\n<< /Size 12 /Root 1 0 R /Prev " + prev + " >>\nstartxref\n" +
       std::to_string(xref) + "\n%%EOF\n";
  TtwPDFDocument doc;
  doc.LoadFromMemory(s);
  // Without this check a scan of the whole file could also find the newer object 11, and the test
  // would not show that the tables were followed.
  EXPECT_FALSE(doc.Repaired());
  EXPECT_NE(PageText(doc, 0).find("Updated"), std::string::npos);
}

TEST(PDFDocument, HybridFileReadsObjectsOfItsXRefStm) {
  // The font (object 3) lives only in an object stream that the classic
  // table leaves out; the trailer's /XRefStm lists it.
  auto b = PdfBuilder::Simple();
  // Object 20 below raises /Size, but the classic table still covers number 3 and marks it free,
  // so that entry must not hide the one in the stream.
  b.Objects.erase(3);
  const std::string member = "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>";
  // The stream starts with the pair "3 0 ", object 3 at offset 0. That is 4 bytes, which gives
  // both /First and the 4 added to the length. Courier instead of Simple's Helvetica shows which
  // font was read.
  b.Objects[20] = "<< /Type /ObjStm /N 1 /First 4 /Length " + std::to_string(4 + member.size()) + " >>\nstream\n3 0 " +
                  member + "\nendstream";
  // With /W [1 2 1] the four bytes split into type 2 (held in an object stream), 00 14 (20, the
  // number of that stream) and index 0. /Index [3 1] says the entry is for object 3. The explicit
  // length is needed because the data contains zero bytes, where a plain C string would end.
  b.Objects[21] = std::string("<< /Type /XRef /W [1 2 1] /Index [3 1] /Size 22 /Length 4 >>\nstream\n") +
                  std::string("\x02\x00\x14\x00", 4) + "\nendstream";
  std::string first = b.Build();
  // Built twice because the offset of object 21 is known only from a finished file. The second
  // result keeps that offset, since the trailer follows all objects.
  b.TrailerExtra = "/XRefStm " + std::to_string(first.find("21 0 obj"));
  const std::string bytes = b.Build();
  TtwPDFDocument doc;
  doc.LoadFromMemory(bytes);
  auto* res = AsDict(doc.Resolve(doc.PageDict(0)->Find("/Resources")));
  auto* font = AsDict(doc.Resolve(AsDict(doc.Resolve(res->Find("/Font")))->Find("/F1")));
  ASSERT_NE(font, nullptr);
  EXPECT_TRUE(HasName(font, "/BaseFont", "/Courier"));
  const std::string saved = doc.SaveToString();
  // The font must be written out with the rest, not only resolved on demand while reading.
  EXPECT_NE(saved.find("/BaseFont /Courier"), std::string::npos);
}

// Encrypted files made by qpdf from a plain one.
struct CryptCase {
  const char* name;
  // Goes between qpdf's input and output names. The test relies on the user password being u and
  // the owner password o.
  std::string args;
  std::string describe;
};

class Encrypted : public ::testing::TestWithParam<CryptCase> {
 protected:
  // A fixture object is made for each case, so the files of one cipher are never seen by another.
  qp::test::TempDir dir;
};

TEST_P(Encrypted, OpensWithEitherPasswordAndKeepsItsEncryption) {
  if (!HaveQpdf()) GTEST_SKIP() << "qpdf missing";
  const auto& c = GetParam();
  write_file(dir / "plain.pdf", PdfBuilder::Simple(2).Build());
  // Current qpdf refuses to write RC4 unless weak ciphers are allowed. Generated object streams
  // put dictionaries inside encrypted streams, so the reader has to decrypt a container before it
  // can find the objects in it.
  RunTool("qpdf --allow-weak-crypto --object-streams=generate " + Quote(dir / "plain.pdf") + " " + c.args + " " +
          Quote(dir / "enc.pdf"));
  // Only the file is checked, because the run's exit status is not kept.
  ASSERT_TRUE(fs::exists(dir / "enc.pdf"));
  for (const char* pw : {"u", "o"}) {
    TtwPDFDocument doc;
    doc.LoadFromFile(dir / "enc.pdf", pw);
    ASSERT_TRUE(doc.Encrypted());
    EXPECT_EQ(doc.Security()->Describe(), c.describe);
    // Both passwords open the file, but only o may count as the owner's.
    EXPECT_EQ(doc.Security()->OwnerAuthenticated(), std::string(pw) == "o");
    EXPECT_EQ(doc.PageCount(), 2);
    EXPECT_NE(PageText(doc, 1).find("(Page 2)"), std::string::npos);
  }
  TtwPDFDocument wrong;
  EXPECT_THROW(wrong.LoadFromFile(dir / "enc.pdf", "x"), EPDFPasswordError);
  // The user password is not empty, so giving none must fail like giving a wrong one.
  EXPECT_THROW(wrong.LoadFromFile(dir / "enc.pdf"), EPDFPasswordError);
  // Saved again with its own key: both passwords still work.
  TtwPDFDocument doc;
  // Opened with the user password alone, yet the copy must accept the owner's too, so the password
  // entries have to be carried over, not made anew from what was typed.
  doc.LoadFromFile(dir / "enc.pdf", "u");
  doc.SaveToFile(dir / "again.pdf");
  EXPECT_EQ(RunTool("qpdf --check --password=u " + Quote(dir / "again.pdf")).status, 0);
  EXPECT_EQ(RunTool("qpdf --check --password=o " + Quote(dir / "again.pdf")).status, 0);
  // Exit status 2 is qpdf's error status: without a password the copy must stay closed, which
  // shows that it was not saved in plain form.
  EXPECT_EQ(RunTool("qpdf --check " + Quote(dir / "again.pdf")).status, 2);
  // The --qdf form writes streams uncompressed to standard output, so the page text can be
  // searched for directly.
  EXPECT_NE(RunTool("qpdf --password=u --qdf --object-streams=disable " + Quote(dir / "again.pdf") + " -")
                .output.find("(Page 2)"),
            std::string::npos);
}

// Both 256-bit cases expect the same description, so Describe names the cipher and key size but
// not the revision.
INSTANTIATE_TEST_SUITE_P(
    Table, Encrypted,
    ::testing::Values(CryptCase{"RC4_40", "--encrypt u o 40 --", "RC4 40-bit"},
                      CryptCase{"RC4_128", "--encrypt u o 128 --use-aes=n --", "RC4 128-bit"},
                      CryptCase{"AES128", "--encrypt u o 128 --use-aes=y --", "AES-128"},
                      CryptCase{"AES256", "--encrypt u o 256 --", "AES-256"},
                      CryptCase{"AES256R5", "--encrypt u o 256 --force-R5 --", "AES-256"}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

struct RangeCase {
  const char* name;
  std::string text;
  std::vector<int> pages;  // 1-based; empty: refused
};

class Ranges : public ::testing::TestWithParam<RangeCase> {};

TEST_P(Ranges, OfAFivePageSource) {
  const auto& c = GetParam();
  if (c.pages.empty()) {
    EXPECT_THROW(TtwCustomPDFDocument::ParsePageRanges(c.text, 5), EInvalidPageError);
    return;
  }
  std::vector<int> got;
  // ParsePageRanges returns indexes from 0 while the table counts from 1: "2-" of five pages gives
  // 1, 2, 3, 4, compared as 2, 3, 4, 5.
  for (int i : TtwCustomPDFDocument::ParsePageRanges(c.text, 5)) got.push_back(i + 1);
  EXPECT_EQ(got, c.pages);
}

// The order in the text is kept, so "3,1" gives page 3 first, but a backwards range such as "4-2"
// is refused and not reversed.
INSTANTIATE_TEST_SUITE_P(Table, Ranges,
                         ::testing::Values(RangeCase{"OpenEnd", "2-", {2, 3, 4, 5}},
                                           RangeCase{"OpenStart", "-2", {1, 2}},
                                           RangeCase{"List", "3,1", {3, 1}},
                                           RangeCase{"All", "", {1, 2, 3, 4, 5}},
                                           RangeCase{"ToN", "4-n", {4, 5}},
                                           RangeCase{"PageZero", "0", {}},
                                           RangeCase{"BeyondEnd", "6", {}},
                                           RangeCase{"Backwards", "4-2", {}},
                                           RangeCase{"Letter", "a", {}},
                                           RangeCase{"EmptyItem", "1,,2", {}}),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

// Takes what lies between the first "(" and the first ")" as a page's label: "BT /F1 12 Tf 72 700
// Td (Page 1) Tj ET" gives "Page 1". Content without "(" is returned whole, so an unexpected page
// shows in the failure message.
std::vector<std::string> Heads(TtwCustomPDFDocument& doc) {
  std::vector<std::string> out;
  for (int i = 0; i < doc.PageCount(); ++i) {
    const std::string t = PageText(doc, i);
    const auto a = t.find('('), e = t.find(')');
    out.push_back(a == std::string::npos ? t : t.substr(a + 1, e - a - 1));
  }
  return out;
}

TEST(PDFDocument, InsertPositions) {
  // A position is the number of pages that stay in front; 3 equals the page count and so appends.
  for (int position : {0, 1, 3}) {
    TtwPDFDocument a, b;
    a.LoadFromMemory(PdfBuilder::Simple(3).Build());
    auto bb = PdfBuilder::Simple(2);
    // "(New 1) " with its closing space is 8 bytes, matching /Length.
    bb.Objects[11] = "<< /Length 8 >>\nstream\n(New 1) \nendstream";
    bb.Objects[13] = "<< /Length 8 >>\nstream\n(New 2) \nendstream";
    b.LoadFromMemory(bb.Build());
    a.InsertPages(b, position);
    std::vector<std::string> expected = {"Page 1", "Page 2", "Page 3"};
    // Position 1 gives Page 1, New 1, New 2, Page 2, Page 3: the added pages stay together and in
    // their own order.
    expected.insert(expected.begin() + position, {"New 1", "New 2"});
    EXPECT_EQ(Heads(a), expected) << position;
  }
  TtwPDFDocument a, b;
  a.LoadFromMemory(PdfBuilder::Simple(3).Build());
  b.LoadFromMemory(PdfBuilder::Simple(2).Build());
  // With three pages the valid positions are 0 to 3. The refused calls must leave the target as it
  // was, which the page count below confirms.
  EXPECT_THROW(a.InsertPages(b, 4), EInvalidPageError);
  EXPECT_THROW(a.InsertPages(b, -1), EInvalidPageError);
  EXPECT_EQ(a.PageCount(), 3);
}

TEST(PDFDocument, SavedFileIsCleanAndKeepsTheCatalog) {
  if (!HaveQpdf()) GTEST_SKIP() << "qpdf missing";
  qp::test::TempDir dir;
  auto b = PdfBuilder::Simple(2);
  b.Header = "%PDF-1.7\n";
  b.Objects[1] =
      "<< /Type /Catalog /Pages 2 0 R /Lang (en-GB) /PageLabels << /Nums [0 << /S /R >>] >> "
      "/ViewerPreferences << /DisplayDocTitle true >> /OutputIntents [] /Names << >> >>";
  // Numbers that default formatting tends to print with an exponent, which PDF syntax does not
  // allow. The small one must come back digit for digit; the large one is expected rounded to a
  // whole number, 123456789012346.
  b.Objects[10] = "<< /Type /Page /Parent 2 0 R /Contents 11 0 R /UserUnit 0.00001 /Big 123456789012345.5 >>";
  TtwPDFDocument doc, other;
  doc.LoadFromMemory(b.Build());
  auto o = PdfBuilder::Simple(1);
  o.Header = "%PDF-2.0\n";
  other.LoadFromMemory(o.Build());
  // Two pages and one more give the 3 that qpdf counts below; the appended file's 2.0 header also
  // raises the version from 1.7.
  doc.AppendPages(other);
  doc.SaveToFile(dir / "out.pdf");
  const std::string saved = read_file(dir / "out.pdf");
  EXPECT_EQ(saved.substr(0, 8), "%PDF-2.0") << "the highest version of the inputs";
  EXPECT_NE(saved.find("/UserUnit 0.00001"), std::string::npos);
  EXPECT_NE(saved.find("/Big 123456789012346"), std::string::npos);
  EXPECT_EQ(saved.find("e-"), std::string::npos);
  for (const char* key : {"/Lang", "/PageLabels", "/ViewerPreferences", "/OutputIntents", "/Names"})
    EXPECT_NE(saved.find(key), std::string::npos) << key;
  const auto check = RunTool("qpdf --check " + Quote(dir / "out.pdf"));
  EXPECT_EQ(check.status, 0) << check.output;
  EXPECT_EQ(RunTool("qpdf --show-npages " + Quote(dir / "out.pdf")).output, "3\n");
  // A second save gets another /ID.
  const std::string again = doc.SaveToString();
  // Searches from the end because the trailer comes last. If /ID were missing, substr would throw
  // and the test would fail.
  auto id = [](const std::string& s) { return s.substr(s.rfind("/ID"), 80); };
  EXPECT_NE(id(saved), id(again));
}

TEST(PDFDocument, EveryInputsOutlineIsKept) {
  if (!HaveQpdf()) GTEST_SKIP() << "qpdf missing";
  qp::test::TempDir dir;
  // A file with one outline entry that points to its only page, object 10. Both inputs use the
  // same object numbers, so the merge has to renumber the second.
  auto withOutline = [](const std::string& title) {
    auto b = PdfBuilder::Simple(1);
    b.Objects[1] = "<< /Type /Catalog /Pages 2 0 R /Outlines 5 0 R >>";
    b.Objects[5] = "<< /Type /Outlines /First 6 0 R /Last 6 0 R /Count 1 >>";
    b.Objects[6] = "<< /Title (" + title + ") /Parent 5 0 R /Dest [10 0 R /Fit] >>";
    return b.Build();
  };
  TtwPDFDocument a, b;
  a.LoadFromMemory(withOutline("Alpha"));
  b.LoadFromMemory(withOutline("Beta"));
  a.AppendPages(b);
  // The given titles have to appear next to the entries of the files themselves, so four titles
  // are expected: first, Alpha, second and Beta.
  a.SetOwnOutlineTitle("first");
  a.AddOutlines(b, "second");
  a.SaveToFile(dir / "out.pdf");
  a.SaveToFile(dir / "again.pdf");  // the same outline once more, not twice
  for (const char* name : {"out.pdf", "again.pdf"}) {
    EXPECT_EQ(RunTool("qpdf --check " + Quote(dir / name)).status, 0);
    const std::string json = RunTool("qpdf --json --json-key=outlines " + Quote(dir / name)).output;
    // The quotes are part of the search text, so a title matches only as a whole JSON string. The
    // second search starts one past the first hit and must find nothing.
    for (const char* t : {"\"Alpha\"", "\"first\"", "\"second\"", "\"Beta\""}) {
      const auto at = json.find(t);
      EXPECT_NE(at, std::string::npos) << t << json;
      EXPECT_EQ(json.find(t, at + 1), std::string::npos) << t << " twice in " << json;
    }
  }
}

TEST(PDFDocument, FormFieldsOfBothFilesWithClashingNamesRenamed) {
  if (!HaveQpdf()) GTEST_SKIP() << "qpdf missing";
  qp::test::TempDir dir;
  auto withField = [] {
    auto b = PdfBuilder::Simple(1);
    b.Objects[1] = "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [7 0 R] /DA (/Helv 0 Tf 0 g) >> >>";
    b.Objects[10] = "<< /Type /Page /Parent 2 0 R /Contents 11 0 R /Annots [7 0 R] >>";
    // One dictionary is both field and widget, listed in /Fields and in the page's /Annots, so the
    // merged file has to keep the two lists pointing at the same object.
    b.Objects[7] = "<< /FT /Tx /T (Name) /Type /Annot /Subtype /Widget /Rect [10 10 200 40] /P 10 0 R /V (x) >>";
    return b.Build();
  };
  TtwPDFDocument a, b;
  a.LoadFromMemory(withField());
  b.LoadFromMemory(withField());
  a.AppendPages(b);
  a.SaveToFile(dir / "out.pdf");
  EXPECT_EQ(RunTool("qpdf --check " + Quote(dir / "out.pdf")).status, 0);
  const std::string json = RunTool("qpdf --json --json-key=acroform " + Quote(dir / "out.pdf")).output;
  EXPECT_NE(json.find("\"fullname\": \"Name\""), std::string::npos) << json;
  // The first file's field keeps its name and the added one gets a number. Two fields with one
  // full name would count as one field with a shared value.
  EXPECT_NE(json.find("\"fullname\": \"Name2\""), std::string::npos) << json;
}

TEST(PDFDocument, NamedDestinationsOfAnAddedFileBecomeExplicit) {
  auto b = PdfBuilder::Simple(2);
  // The name "second" stands for object 12, the second page of the source. The target has no such
  // name, so a link copied as it is would lead nowhere.
  b.Objects[1] = "<< /Type /Catalog /Pages 2 0 R /Names << /Dests << /Names [(second) [12 0 R /Fit]] >> >> >>";
  b.Objects[10] = "<< /Type /Page /Parent 2 0 R /Contents 11 0 R /Annots [<< /Type /Annot /Subtype /Link "
                  "/Rect [0 0 50 50] /Dest (second) >>] >>";
  TtwPDFDocument a, src;
  a.LoadFromMemory(PdfBuilder::Simple(1).Build());
  src.LoadFromMemory(b.Build());
  a.AppendPages(src);
  const std::string saved = a.SaveToString();
  EXPECT_EQ(saved.find("/Dest (second)"), std::string::npos);
  // Page 3 of the result (the source's second page) is object 6: catalog,
  // info and tree first, then the pages in order.
  EXPECT_NE(saved.find("/Dest [6 0 R /Fit ]"), std::string::npos) << saved;
}

TEST(PDFDocument, MetadataStatesTheNewPageCount) {
  auto b = PdfBuilder::Simple(3);
  // The count appears once as an element and once as an attribute, and both forms must change from
  // 3 to 5 after two pages are added.
  const std::string xmp = "<x:xmpmeta><xmpTPg:NPages>3</xmpTPg:NPages><rdf:D xmpTPg:NPages='3'/></x:xmpmeta>";
  b.Objects[1] = "<< /Type /Catalog /Pages 2 0 R /Metadata 8 0 R >>";
  b.Objects[8] = "<< /Type /Metadata /Subtype /XML /Length " + std::to_string(xmp.size()) + " >>\nstream\n" + xmp +
                 "\nendstream";
  TtwPDFDocument a, src;
  a.LoadFromMemory(b.Build());
  src.LoadFromMemory(PdfBuilder::Simple(2).Build());
  a.AppendPages(src);
  const std::string saved = a.SaveToString();
  // The search is on the raw file, so the metadata stream has to be stored uncompressed.
  EXPECT_NE(saved.find("<xmpTPg:NPages>5</xmpTPg:NPages>"), std::string::npos);
  EXPECT_NE(saved.find("xmpTPg:NPages='5'"), std::string::npos);
}

TEST(PDFDocument, AssemblyDeniedWithoutOwnerRights) {
  if (!HaveQpdf()) GTEST_SKIP() << "qpdf missing";
  qp::test::TempDir dir;
  write_file(dir / "plain.pdf", PdfBuilder::Simple(1).Build());
  // Produces a file that opens without a password but with assembly and changes denied; only o
  // gives full rights.
  RunTool("qpdf " + Quote(dir / "plain.pdf") + " --encrypt '' o 256 --assemble=n --modify=none -- " +
          Quote(dir / "locked.pdf"));
  TtwPDFDocument locked, other;
  locked.LoadFromFile(dir / "locked.pdf");
  other.LoadFromFile(dir / "plain.pdf");
  EXPECT_FALSE(locked.MayAssemble());
  // The refusal depends on the target's rights; the added file is not encrypted.
  EXPECT_THROW(locked.AppendPages(other), EPDFPasswordError);
  TtwPDFDocument owner;
  owner.LoadFromFile(dir / "locked.pdf", "o");
  // The same file opened as owner accepts the pages, so the refusal above comes from the rights
  // and not from the encryption itself.
  EXPECT_NO_THROW(owner.AppendPages(other));
}

}  // namespace
}  // namespace qp::pdfreader_test
