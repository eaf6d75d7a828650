// Hostile and damaged files: each either loads (repaired, with a warning)
// or fails with one of our own errors, within a second.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "pdf/reader/twCustomPDFDocument.hpp"
#include "tests/pdfreader/pdf_builder.hpp"

namespace qp::pdfreader_test {
namespace {

// Reads the table's offset from the digits after "startxref\n" (10 characters) and puts it into
// the same table's trailer as /Prev. A reader that follows /Prev without remembering where it has
// been would come back to this section for ever.
std::string WithPrevToItself() {
  std::string s = PdfBuilder::Simple().Build();
  const auto sx = s.rfind("startxref\n");
  const std::string off = s.substr(sx + 10, s.find('\n', sx + 10) - sx - 10);
  s.replace(s.find("/Root 1 0 R"), 11, "/Root 1 0 R /Prev " + off);
  // The startxref offset is unchanged: the trailer follows the table.
  return s;
}

// Changes the first match only and returns the text unchanged when there is none, so a pattern
// must match what Build writes, such as "xref\n0 12" for Simple(). Lengths may change: the junk
// line put in after the header in WrongOffsets is 16 bytes, which leaves the table's offsets 16
// too small.
std::string Replace(std::string s, const std::string& from, const std::string& to) {
  const auto p = s.find(from);
  if (p != std::string::npos) s.replace(p, from.size(), to);
  return s;
}

// Cuts the classic trailer off and ends the file with a cross-reference stream as object 20, with
// startxref pointing at it. The caller's dict supplies /W, /Index and /Size, the entries under
// test, while /Length is taken from data. The object bodies before it stay intact, so the page can
// still be found by scanning.
std::string XRefStreamFile(const std::string& dict, const std::string& data) {
  PdfBuilder b = PdfBuilder::Simple();
  b.WithXRef = false;
  std::string s = b.Build();
  s = s.substr(0, s.find("trailer"));
  const std::size_t off = s.size();
  s += "20 0 obj\n<< /Type /XRef /Root 1 0 R " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" +
       data + "\nendstream\nendobj\nstartxref\n" + std::to_string(off) + "\n%%EOF\n";
  return s;
}

// The bytes come from a function, so a case builds its file only when its test runs. Zero pages is
// a successful load, unlike -1.
struct HostileCase {
  const char* name;
  std::function<std::string()> make;
  int pages;  // pages when it loads; -1 when it must fail
};

class Hostile : public ::testing::TestWithParam<HostileCase> {};

TEST_P(Hostile, FailsCleanlyOrLoadsQuickly) {
  const auto& c = GetParam();
  const std::string bytes = c.make();
  // The clock starts after the bytes are made, so the limit covers loading and, for files that
  // load, saving too.
  const auto start = std::chrono::steady_clock::now();
  TtwPDFDocument doc;
  std::vector<std::string> warnings;
  doc.OnWarning = [&](const std::string& w) { warnings.push_back(w); };
  if (c.pages < 0) {
    // Another exception type, such as one from the standard library, fails the test, and a failed
    // load must not leave the document looking loaded.
    EXPECT_THROW(doc.LoadFromMemory(bytes), qp::Error);
    EXPECT_FALSE(doc.IsLoaded());
  } else {
    ASSERT_NO_THROW(doc.LoadFromMemory(bytes));
    EXPECT_EQ(doc.PageCount(), c.pages);
    // What loads also saves.
    EXPECT_NO_THROW(doc.SaveToString());
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

INSTANTIATE_TEST_SUITE_P(
    Table, Hostile,
    ::testing::Values(
        HostileCase{"PrevPointsToItself", WithPrevToItself, 1},
        HostileCase{"KidsCycle",
                    [] {
                      auto b = PdfBuilder::Simple();
                      // The root node is its own only kid, so the walk never reaches a page.
                      b.Objects[2] = "<< /Type /Pages /Count 1 /Kids [2 0 R] >>";
                      return b.Build();
                    },
                    -1},
        HostileCase{"KidsTwoNodeCycle",
                    [] {
                      auto b = PdfBuilder::Simple();
                      // Nodes 2 and 5 name each other, a loop that a comparison of a node with its
                      // own kids alone would not notice.
                      b.Objects[2] = "<< /Type /Pages /Count 1 /Kids [5 0 R] >>";
                      b.Objects[5] = "<< /Type /Pages /Count 1 /Kids [2 0 R] >>";
                      return b.Build();
                    },
                    -1},
        HostileCase{"PageTreeTooDeep",
                    [] {
                      auto b = PdfBuilder::Simple();
                      b.Objects[2] = "<< /Type /Pages /Count 1 /Kids [100 0 R] >>";
                      // Builds 200 nodes, 100 to 299, each with the next as its only kid, below
                      // node 2 and above the page, object 300. No node repeats, so a cycle check
                      // does not stop this walk; the depth has to be limited by itself.
                      for (int i = 100; i < 300; ++i)
                        b.Objects[i] = "<< /Type /Pages /Count 1 /Kids [" + std::to_string(i + 1) + " 0 R] >>";
                      b.Objects[300] = "<< /Type /Page /Contents 11 0 R >>";
                      return b.Build();
                    },
                    -1},
        HostileCase{"EncryptReferenceCycle",
                    [] {
                      auto b = PdfBuilder::Simple();
                      // The encryption dictionary leads through /X to object 6, an array that
                      // refers back to 5. Resolving everything below it without a guard would not
                      // end.
                      b.Objects[5] = "<< /Filter /Standard /X 6 0 R >>";
                      b.Objects[6] = "[5 0 R]";
                      b.TrailerExtra = "/Encrypt 5 0 R /ID [<00112233445566778899AABBCCDDEEFF><00>]";
                      return b.Build();
                    },
                    -1},
        HostileCase{"HugeSubsectionCount",
                    [] { return Replace(PdfBuilder::Simple().Build(), "xref\n0 12", "xref\n0 2000000000"); }, 1},
        HostileCase{"HugeSubsectionStart",
                    [] { return Replace(PdfBuilder::Simple().Build(), "xref\n0 12", "xref\n2000000000 12"); }, 1},
        HostileCase{"HugeStreamLength",
                    [] {
                      auto b = PdfBuilder::Simple();
                      // The length is 2^31, one more than a signed 32-bit integer holds, while the
                      // data is the 5 bytes "BT ET". The page still has to count and the document
                      // still has to save.
                      b.Objects[11] = "<< /Length 2147483648 >>\nstream\nBT ET\nendstream";
                      return b.Build();
                    },
                    1},
        HostileCase{"NegativeStreamLength",
                    [] {
                      auto b = PdfBuilder::Simple();
                      b.Objects[11] = "<< /Length -5 >>\nstream\nBT ET\nendstream";
                      return b.Build();
                    },
                    1},
        HostileCase{"XRefStreamHugeIndex",
                    [] { return XRefStreamFile("/W [1 1 1] /Index [2000000000 2000000000] /Size 5", "\x01\x00\x00"); },
                    1},
        HostileCase{"XRefStreamWideField",
                    [] { return XRefStreamFile("/W [1 99 1] /Size 5", "\x01\x00\x00"); }, 1},
        HostileCase{"ObjectStreamHugeN",
                    [] {
                      auto b = PdfBuilder::Simple();
                      b.Objects[1] = "<< /Type /Catalog /Pages 2 0 R /X 7 0 R >>";
                      // The stream holds 4 bytes, "7 0 ", but claims two billion members starting
                      // at byte two billion, so neither number may be used to reserve memory or to
                      // index before it is checked. Object 7 has no body of its own and its table
                      // entry is free.
                      b.Objects[6] = "<< /Type /ObjStm /N 2000000000 /First 2000000000 /Length 4 >>\nstream\n7 0 \nendstream";
                      return b.Build();
                    },
                    1},
        HostileCase{"DeeplyNestedArrays",
                    [] {
                      auto b = PdfBuilder::Simple();
                      b.Objects[1] = "<< /Type /Catalog /Pages 2 0 R /X 7 0 R >>";
                      // Opens 100000 arrays and closes none; a parser that recurses once per
                      // bracket without a limit could run out of stack. The catalog's /X makes the
                      // object reachable, so saving may meet it as well.
                      b.Objects[7] = std::string(100000, '[');
                      return b.Build();
                    },
                    1},
        HostileCase{"NotAPdf", [] { return std::string("hello, world\n"); }, -1},
        HostileCase{"Empty", [] { return std::string(); }, -1},
        HostileCase{"PostScript", [] { return std::string("%!PS-Adobe-3.0\n%%EOF\n"); }, -1},
        HostileCase{"NoCatalog",
                    [] {
                      auto b = PdfBuilder::Simple();
                      // The trailer still says /Root 1 0 R, but entry 1 is now free and no other
                      // catalog exists to be found by scanning.
                      b.Objects.erase(1);
                      return b.Build();
                    },
                    -1},
        HostileCase{"MissingXRef",
                    [] {
                      auto b = PdfBuilder::Simple(2);
                      // Leaves a trailer but no table and no startxref, so the two pages can only
                      // be located by scanning for objects.
                      b.WithXRef = false;
                      return b.Build();
                    },
                    2},
        HostileCase{"WrongOffsets",
                    [] { return Replace(PdfBuilder::Simple(2).Build(), "%PDF-1.4\n", "%PDF-1.4\n%junk junk junk\n"); },
                    2},
        HostileCase{"TruncatedTail",
                    [] {
                      std::string s = PdfBuilder::Simple(3).Build();
                      // Cuts before the newline in front of the table, so the file ends in
                      // "endobj". With the trailer gone too, /Root is unknown and the catalog must
                      // be recognised by its content.
                      return s.substr(0, s.find("xref") - 1);
                    },
                    3},
        HostileCase{"KidsNotReferences",
                    [] {
                      auto b = PdfBuilder::Simple();
                      // No kid is a reference, so the expected count is 0 although /Count says 1:
                      // the count must come from the pages found.
                      b.Objects[2] = "<< /Type /Pages /Count 1 /Kids [1 2 3 (x)] >>";
                      return b.Build();
                    },
                    0},
        HostileCase{"PageListedTwice",
                    [] {
                      auto b = PdfBuilder::Simple();
                      // A page named twice is two pages, not a cycle, so a guard against loops
                      // must not reject a leaf it has met before.
                      b.Objects[2] = "<< /Type /Pages /Count 2 /Kids [10 0 R 10 0 R] >>";
                      return b.Build();
                    },
                    2},
        HostileCase{"UnsupportedSecurityHandler",
                    [] {
                      auto b = PdfBuilder::Simple();
                      // /V and /R look ordinary; the handler's name is what sets this case apart,
                      // and the file must be refused rather than opened with its data still
                      // encrypted.
                      b.Objects[5] = "<< /Filter /FooSecurity /V 1 /R 2 /P -4 >>";
                      b.TrailerExtra = "/Encrypt 5 0 R";
                      return b.Build();
                    },
                    -1}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

}  // namespace
}  // namespace qp::pdfreader_test
