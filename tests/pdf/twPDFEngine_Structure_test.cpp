// File structure of the PDF engine's output: header, objects, xref, trailer,
// streams with and without compression, resources, pages and output
// targets, judged by qpdf and poppler.
#include <gtest/gtest.h>

#include <regex>

#include "engine/twExtMemStream.hpp"
#include "tests/pdf/twPDFEngine_support.hpp"

namespace qp::test {
namespace {

// The xref table's declared size and its entries.
struct Xref {
  // Stays -1 when no table is found. It then cannot equal the number of entries, so the caller's
  // size check fails instead of passing on an empty table.
  int size = -1;
  std::vector<std::string> entries;
};

// Reads the last xref table in the file. It expects a single section that starts at object 0, with
// CR LF line ends.
Xref ReadXref(const std::string& pdf) {
  Xref x;
  const auto start = pdf.rfind("\r\nxref\r\n");
  if (start == std::string::npos) return x;
  // The marker is 8 bytes long, so p lands on the section line. For a line "0 12", skipping two
  // more characters leaves "12" as the size.
  std::size_t p = start + 8;
  const auto eol = pdf.find("\r\n", p);
  x.size = std::stoi(pdf.substr(p + 2, eol - p - 2));
  p = eol + 2;
  // Each entry takes exactly 20 bytes: a 10-digit offset, a blank, a 5-digit generation, a blank,
  // the type letter and CR LF. The length test ends the loop in a file that is cut off before its
  // trailer.
  while (pdf.compare(p, 7, "trailer") != 0 && p + 20 <= pdf.size()) {
    x.entries.push_back(pdf.substr(p, 20));
    p += 20;
  }
  return x;
}

TEST_F(PdfEngineTest, EmptyPageHasProcSetAndEmptyXObjectsButNoFonts) {
  engine->BeginDoc();
  engine->EndDoc();
  ASSERT_TRUE(QpdfClean(Pdf()));
  const std::string pdf = Bytes();
  // rfind with position 0 can match only at the start, so this is a prefix test. The four bytes
  // above 127 in the second line mark the file as binary for transfer programs.
  EXPECT_EQ(pdf.rfind("%PDF-1.4\r\n%\xE2\xE3\xCF\xD3\r\n", 0), 0u);
  EXPECT_EQ(pdf.substr(pdf.size() - 5), "%%EOF");
  EXPECT_NE(pdf.find("5 0 obj\r\n<<\r\n/ProcSet 4 0 R/XObject << >>\r\n>>"), std::string::npos);
  EXPECT_EQ(pdf.find("/Font"), std::string::npos);
  const std::string info = PdfInfo(Pdf());
  EXPECT_EQ(InfoValue(info, "Pages"), "1") << info;
  EXPECT_EQ(InfoValue(info, "Producer"), "Tarnwell Quillpress V1.2") << info;
  // Only the width is compared, cut to two decimals: A4 is 210 mm wide, which is 595.276 points.
  EXPECT_EQ(InfoValue(info, "Page size").substr(0, 6), "595.27") << info;
  // The partial file must be gone once the document is finished.
  EXPECT_FALSE(std::filesystem::exists(dir / "doc.pdf.partial"));
}

// Every number in the xref is written: the declared size matches the
// entries, and only entry 0 is free.
TEST_F(PdfEngineTest, CrossReferenceListsEveryObject) {
  engine->DocInfo.Title = u"Title";
  engine->BeginDoc();
  engine->TextOut(u"Page one http://example.com", 72, 72);
  engine->NewPage();
  engine->TextOut(u"Page two", 72, 72);
  engine->EndDoc();
  ASSERT_TRUE(QpdfClean(Pdf()));
  const std::string pdf = Bytes();
  const Xref x = ReadXref(pdf);
  ASSERT_EQ(static_cast<int>(x.entries.size()), x.size);
  EXPECT_EQ(x.entries[0], "0000000000 65535 f\r\n");
  // Starts at 1 because entry 0 heads the free list and was checked above. Each offset must point
  // at the object's own header: for object 12, the 8 bytes there must be "12 0 obj", two digits
  // plus the 6 fixed characters.
  for (int n = 1; n < x.size; ++n) {
    ASSERT_EQ(x.entries[n].substr(10), " 00000 n\r\n") << n;
    const auto offset = std::stoul(x.entries[n].substr(0, 10));
    EXPECT_EQ(pdf.compare(offset, std::to_string(n).size() + 6, std::to_string(n) + " 0 obj"), 0)
        << "object " << n;
  }
  EXPECT_NE(pdf.find("/Size " + std::to_string(x.size)), std::string::npos);
  EXPECT_EQ(InfoValue(PdfInfo(Pdf()), "Pages"), "2");
}

// Pages rendered as they are closed, or all at the end: the same file.
TEST_F(PdfEngineTest, PagesRenderedOneByOneGiveTheSameFile) {
  std::string files[2];
  // The flag doubles as the array index: files[0] is the run that renders at the end, files[1] the
  // run that renders page by page.
  for (const bool each : {false, true}) {
    engine->Preferences().ProcessAfterEachPage = each;
    engine->BeginDoc();
    for (int page = 1; page <= 3; ++page) {
      if (page > 1) engine->NewPage();
      // Builds the page number as a single digit, which works for pages 1 to 9 only.
      engine->TextOut(u"Page " + std::u16string(1, char16_t(u'0' + page)), 72, 72);
    }
    engine->EndDoc();
    ASSERT_TRUE(QpdfClean(Pdf()));
    EXPECT_EQ(InfoValue(PdfInfo(Pdf()), "Pages"), "3");
    files[each] = Bytes();
  }
  EXPECT_EQ(files[0], files[1]);
}

// A document whose pages are all filtered out still is a valid PDF: one
// empty page of the engine's page size.
TEST_F(PdfEngineTest, DocumentWithoutRenderedPagesGetsOneEmptyPage) {
  // The document has one page, so a request for page 7 selects nothing.
  engine->PagesToRender = "7";
  WriteText(u"not rendered");
  ASSERT_TRUE(QpdfClean(Pdf()));
  EXPECT_EQ(InfoValue(PdfInfo(Pdf()), "Pages"), "1");
  EXPECT_EQ(Pdftotext(Pdf()), "");
}

// The same page is written with compression off and at each level from 0 to 3. Level 0 with
// compression enabled still has to name the filter, because the filter follows the switch and not
// the level.
TEST_F(PdfEngineTest, CompressionSettings) {
  const struct {
    bool enabled;
    int level;
  } cases[] = {{false, 0}, {true, 0}, {true, 1}, {true, 2}, {true, 3}};
  std::size_t size_level1 = 0, size_level3 = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.enabled) + "/" + std::to_string(c.level));
    engine->Compression.Enabled = c.enabled;
    engine->Compression.Level = static_cast<std::uint8_t>(c.level);
    engine->BeginDoc();
    // Forty equal lines give the compressor something to shorten. They are 14 units apart, so the
    // last one is at 72 + 39 * 14 = 618.
    for (int i = 0; i < 40; ++i) engine->TextOut(u"Repeated line of text", 72, 72 + i * 14);
    engine->EndDoc();
    ASSERT_TRUE(QpdfClean(Pdf()));
    const std::string pdf = Bytes();
    // Page content: a length object always, the filter only with compression.
    EXPECT_TRUE(std::regex_search(pdf, std::regex("/Length \\d+ 0 R(/Filter /FlateDecode)?\r\n")));
    EXPECT_EQ(pdf.find("/Filter /FlateDecode") != std::string::npos, c.enabled);
    EXPECT_EQ(Count(Pdftotext(Pdf()), "Repeated line of text"), 40u);
    if (c.enabled && c.level == 1) size_level1 = pdf.size();
    if (c.enabled && c.level == 3) size_level3 = pdf.size();
  }
  // Equal sizes are accepted, since a higher deflate level does not promise a smaller result.
  EXPECT_LE(size_level3, size_level1);
}

TEST_F(PdfEngineTest, UserStreamReceivesTheDocument) {
  TtwExtMemStream stream;
  stream.WriteString("prefix");  // whatever the caller already holds stays
  engine->Preferences().OutputToUserStream = true;
  // The engine is given only the address, so the stream has to live until the document has been
  // written.
  engine->UserStream = &stream;
  WriteText(u"To a stream");
  EXPECT_FALSE(std::filesystem::exists(Pdf()));
  const std::string bytes = stream.ToString();
  ASSERT_EQ(bytes.rfind("prefix%PDF-1.4", 0), 0u);
  // The 6 bytes of "prefix" are removed before qpdf reads the file. Its offsets must therefore
  // count from the start of the PDF, not from the start of the stream, or every one would be 6 too
  // high.
  write_file(Pdf(), bytes.substr(6));
  EXPECT_TRUE(QpdfClean(Pdf()));
  EXPECT_EQ(Pdftotext(Pdf()), "To a stream");
}

TEST_F(PdfEngineTest, UserStreamMissingIsAnError) {
  engine->Preferences().OutputToUserStream = true;
  // The missing stream is reported when the document is opened, before any page work. The engine
  // must not be left active afterwards, or it would seem to have a document open.
  EXPECT_THROW(engine->BeginDoc(), EFileCreateError);
  EXPECT_FALSE(engine->Active());
}

// The file identifier is always written; fixed in the deterministic mode,
// fresh otherwise.
TEST_F(PdfEngineTest, FileIdentifierAlwaysPresent) {
  WriteText(u"same");
  const std::string first = Bytes();
  WriteText(u"same");
  EXPECT_EQ(Bytes(), first);
  // The back reference demands that both parts of the identifier are equal, as they are in a newly
  // written file. Each part has 32 hex digits, which is 16 bytes.
  const std::regex id("/ID \\[<([0-9A-F]{32})><\\1>\\]");
  // The match results keep iterators into the searched strings, which is why each file's bytes are
  // held in a named variable until the comparison.
  std::smatch m1, m2;
  ASSERT_TRUE(std::regex_search(first, m1, id));
  engine->Deterministic = false;
  WriteText(u"same");
  const std::string second = Bytes();
  ASSERT_TRUE(std::regex_search(second, m2, id));
  engine->Deterministic = false;
  WriteText(u"same");
  const std::string third = Bytes();
  std::smatch m3;
  ASSERT_TRUE(std::regex_search(third, m3, id));
  // Both of these documents were written with the deterministic mode off, and with the same text,
  // so only the identifier's own freshness can make them differ.
  EXPECT_NE(m2[1].str(), m3[1].str());
  EXPECT_TRUE(QpdfClean(Pdf()));
}

TEST_F(PdfEngineTest, DocumentInformation) {
  engine->DocInfo.Title = u"Kapitel \u00DCbersicht \u0416";
  engine->DocInfo.Author = u"A. (Author)";
  engine->DocInfo.Subject = u"   ";  // blank: left out
  engine->Deterministic = false;
  // A fixed clock makes the date predictable with the deterministic mode off: 1700000000 seconds
  // after the start of 1970 is 2023-11-14 22:13:20 UTC.
  engine->Clock = [] { return std::int64_t{1700000000}; };
  WriteText(u"info");
  ASSERT_TRUE(QpdfClean(Pdf()));
  const std::string info = PdfInfo(Pdf(), "-isodates");
  EXPECT_EQ(InfoValue(info, "Title"), "Kapitel \u00DCbersicht \u0416") << info;
  EXPECT_EQ(InfoValue(info, "Author"), "A. (Author)") << info;
  EXPECT_EQ(info.find("Subject:"), std::string::npos) << info;
  EXPECT_EQ(Bytes().find("/Subject"), std::string::npos);
  EXPECT_EQ(InfoValue(info, "CreationDate"), "2023-11-14T22:13:20Z") << info;
}

// Absurd coordinates never produce invalid numbers.
TEST_F(PdfEngineTest, AbsurdCoordinatesStayValid) {
  engine->BeginDoc();
  // Very large values of both signs, infinity and not-a-number go through the same call, for both
  // coordinates.
  for (const double v : {1e30, -1e30, std::numeric_limits<double>::infinity(),
                         std::numeric_limits<double>::quiet_NaN()})
    engine->TextOut(u"far", v, v);
  engine->EndDoc();
  ASSERT_TRUE(QpdfClean(Pdf()));
  // The page content is searched in its uncompressed form, where the numbers can be read. PDF has
  // no exponent notation, so "e+" would be as invalid as "nan" or "inf".
  const std::string qdf = QdfText(Pdf());
  EXPECT_EQ(qdf.find("nan"), std::string::npos);
  EXPECT_EQ(qdf.find("inf"), std::string::npos);
  EXPECT_EQ(qdf.find("e+"), std::string::npos);
}

}  // namespace
}  // namespace qp::test
