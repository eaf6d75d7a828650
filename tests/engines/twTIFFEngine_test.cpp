// The TIFF engine: multi-page files, the output-file list and aborted jobs,
// compressions, resolution and the directory entries, read back by
// tiffinfo, identify and a reading of the directory's bytes.
#include "engines/twTIFFEngine.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/engines/picture_tools.hpp"
#include "tests/support/tempdir.hpp"

namespace qp {
namespace {

using test::quoted;
using test::run_tool;

// One directory entry as stored.
struct Entry {
  std::uint16_t type = 0;
  std::uint32_t count = 0;
  std::uint32_t value = 0;  // the value field (inline bytes or an offset)
};

std::uint32_t U32(const std::string& b, std::size_t at) {
  return std::uint32_t(std::uint8_t(b[at])) | std::uint32_t(std::uint8_t(b[at + 1])) << 8 |
         std::uint32_t(std::uint8_t(b[at + 2])) << 16 | std::uint32_t(std::uint8_t(b[at + 3])) << 24;
}
std::uint16_t U16(const std::string& b, std::size_t at) {
  return static_cast<std::uint16_t>(std::uint8_t(b[at]) | std::uint8_t(b[at + 1]) << 8);
}

// The first directory's entries by tag.
std::map<std::uint16_t, Entry> FirstDirectory(const std::string& file) {
  std::map<std::uint16_t, Entry> out;
  if (file.size() < 8 || file.substr(0, 2) != "II") return out;
  const std::size_t ifd = U32(file, 4);
  const std::uint16_t n = U16(file, ifd);
  for (std::uint16_t i = 0; i < n; ++i) {
    const std::size_t at = ifd + 2 + 12u * i;
    out[U16(file, at)] = Entry{U16(file, at + 2), U32(file, at + 4), U32(file, at + 8)};
  }
  return out;
}

class TIFFEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::have_tool("tiffinfo") || !test::have_tool("identify"))
      GTEST_SKIP() << "tiffinfo or identify is not installed";
  }
  std::string TiffInfo(const std::filesystem::path& p) { return run_tool("tiffinfo " + quoted(p)).out; }
  test::TempDir dir;
};

// Every page in one file, which is in the output-file list (so it can be
// opened, mailed and uploaded).
TEST_F(TIFFEngine, MultiPageFileIsListedAndHoldsEveryPage) {
  TtwTIFFEngine e;
  test::prepare(e, dir / "doc");
  std::vector<std::filesystem::path> listed;
  e.OnAfterEndDoc = [&listed](TtwCustomDocumentEngine& sender) { listed = sender.OutputFiles(); };
  test::run_job(e, {test::page_metafile(100, 50), test::page_metafile(40, 60), test::page_metafile(100, 50)});
  ASSERT_EQ(e.Status(), stDocumentFinished) << e.RenderErrorMessage();
  ASSERT_EQ(listed, std::vector<std::filesystem::path>{dir / "doc.tif"});
  EXPECT_EQ(run_tool("identify -format '%wx%h;' " + quoted(dir / "doc.tif")).out, "100x50;40x60;100x50;");
  const std::string info = TiffInfo(dir / "doc.tif");
  EXPECT_EQ(info.find("TIFFReadDirectory"), std::string::npos) << info;  // no warnings
  EXPECT_NE(info.find("Compression Scheme: AdobeDeflate"), std::string::npos) << info;
}

// A job cancelled after two pages leaves neither the file nor a partial one.
TEST_F(TIFFEngine, AbortedJobLeavesNoFile) {
  for (bool multi : {true, false}) {
    TtwTIFFEngine e;
    e.MultiPage = multi;
    test::prepare(e, dir / "doc");
    auto& p = e.Page();
    p.SetPaperSize(TtwPaperSize::Custom);
    p.SetWidth(50);
    p.SetHeight(50);
    const TMetafile page = test::page_metafile(50, 50);
    e.BeginDoc();
    e.DrawImageAt(page, 0, 0);
    e.NewPage();
    e.DrawImageAt(page, 0, 0);
    e.SetAbort(true);
    e.NewPage();  // the cancelled job ends here
    EXPECT_FALSE(e.Active());
    EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << (multi ? "multi-page" : "one file a page");
  }
}

// The resolution follows the scale: 3.125 is 300 dots per inch.
TEST_F(TIFFEngine, ResolutionFollowsTheScale) {
  struct Case {
    double sx, sy;
    const char* text;
  } cases[] = {{1.0, 1.0, "Resolution: 96, 96 pixels/inch"},
               {3.125, 3.125, "Resolution: 300, 300 pixels/inch"},
               {6.25, 3.125, "Resolution: 600, 300 pixels/inch"}};
  for (const auto& c : cases) {
    TtwTIFFEngine e;
    e.ScaleX = c.sx;
    e.ScaleY = c.sy;
    test::prepare(e, dir / "r");
    test::run_job(e, {test::page_metafile(32, 32)});
    ASSERT_EQ(e.Status(), stDocumentFinished) << e.RenderErrorMessage();
    const std::string info = TiffInfo(dir / "r.tif");
    EXPECT_NE(info.find(c.text), std::string::npos) << info;
  }
}

TEST_F(TIFFEngine, CompressionsAndPixelKinds) {
  using C = TtwTIFFCompressionType;
  struct Case {
    C compression;
    bool grey, mono;
    const char* scheme;
    const char* bits;
    const char* photometric;
  } cases[] = {
      {C::ctNone, false, false, "Compression Scheme: None", "Bits/Sample: 8", "RGB color"},
      {C::ctPackBits, false, false, "Compression Scheme: PackBits", "Bits/Sample: 8", "RGB color"},
      {C::ctZip, true, false, "Compression Scheme: AdobeDeflate", "Bits/Sample: 8", "min-is-black"},
      {C::ctLZW, false, false, "Compression Scheme: LZW", "Bits/Sample: 8", "RGB color"},
      {C::ctPackBits, false, true, "Compression Scheme: PackBits", "Bits/Sample: 1", "min-is-white"},
      {C::ctCCITT3, false, false, "Compression Scheme: CCITT Group 3", "Bits/Sample: 1", "min-is-white"},
      {C::ctCCITT4, true, false, "Compression Scheme: CCITT Group 4", "Bits/Sample: 1", "min-is-white"},
  };
  for (const auto& c : cases) {
    TtwTIFFEngine e;
    e.CompressionType = c.compression;
    e.Grayscale = c.grey;
    e.Monochrome = c.mono;
    test::prepare(e, dir / "c");
    test::run_job(e, {test::page_metafile(70, 45), test::page_metafile(70, 45)});
    ASSERT_EQ(e.Status(), stDocumentFinished) << e.RenderErrorMessage();
    const std::string info = TiffInfo(dir / "c.tif");
    EXPECT_NE(info.find(c.scheme), std::string::npos) << info;
    EXPECT_NE(info.find(c.bits), std::string::npos) << info;
    EXPECT_NE(info.find(c.photometric), std::string::npos) << info;
    EXPECT_EQ(run_tool("identify -format '%wx%h;' " + quoted(dir / "c.tif")).out, "70x45;70x45;") << c.scheme;
  }
}

// Directory entries: those of an RGB page (with PlanarConfiguration and
// ResolutionUnit), fewer for grey pages, one more for each text of the
// document information that is set; a text of up to 4 bytes with its zero
// is kept inside its entry.
TEST_F(TIFFEngine, DirectoryEntriesAndInlineText) {
  struct Case {
    bool grey;
    std::u16string author, subject, creator;
    std::size_t entries;
  } cases[] = {
      {false, u"", u"", u"", 13},
      {true, u"", u"", u"", 11},
      {false, u"abc", u"", u"", 14},
      {false, u"abcd", u"Subject", u"Creator", 16},
  };
  for (const auto& c : cases) {
    TtwTIFFEngine e;
    e.Grayscale = c.grey;
    e.DocInfo.Author = c.author;
    e.DocInfo.Subject = c.subject;
    e.DocInfo.Creator = c.creator;
    test::prepare(e, dir / "d");
    test::run_job(e, {test::page_metafile(20, 10)});
    ASSERT_EQ(e.Status(), stDocumentFinished) << e.RenderErrorMessage();
    const std::string file = test::read_file(dir / "d.tif");
    const auto ifd = FirstDirectory(file);
    EXPECT_EQ(ifd.size(), c.entries);
    for (std::uint16_t tag : {256, 257, 258, 259, 262, 273, 278, 279, 282, 283, 296})
      EXPECT_TRUE(ifd.count(tag)) << "tag " << tag;
    EXPECT_EQ(ifd.count(277), c.grey ? 0u : 1u);
    if (c.author.empty()) {
      EXPECT_EQ(ifd.count(315), 0u);
      continue;
    }
    const Entry artist = ifd.at(315);
    EXPECT_EQ(artist.type, 2);
    EXPECT_EQ(artist.count, c.author.size() + 1);
    if (artist.count <= 4) {
      EXPECT_EQ(artist.value, 0x00636261u);  // "abc\0" in the entry itself
    } else {
      ASSERT_LE(artist.value + artist.count, file.size());
      EXPECT_EQ(file.substr(artist.value, artist.count), std::string("abcd") + '\0');
    }
    EXPECT_NE(TiffInfo(dir / "d.tif").find("Artist: " + std::string(c.author.begin(), c.author.end())),
              std::string::npos);
  }
}

}  // namespace
}  // namespace qp
