// `quillpress convert` to pictures and metafiles: the format from the
// extension or --format, the size from the resolution, the per-page names,
// TIFF pages and compression, and the usage errors; every file checked by
// ImageMagick's identify, tiffinfo or libwmf's wmf2svg.
#include <gtest/gtest.h>

#include "tests/cli/convert_support.hpp"

namespace qp::test::convert {
namespace {

namespace fs = std::filesystem;

// Runs the converter on one-page EMF files and checks what it leaves on disk with outside tools,
// since neither exit codes nor file names show that a picture is readable. SetUp records two
// Letter pages, a.emf and b.emf, in the fixture's temporary directory; a test passes one or both
// to convert, inputs first and output last, then compares the text identify or tiffinfo prints.
// Tests with both inputs cover page naming and multi-page files. The closing tests turn to
// failures, where the exit code matters and no output may remain. GTEST_SKIP in SetUp returns
// before the inputs are saved and keeps the test body from running.
class ConvertPictures : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!have_tool("identify")) GTEST_SKIP() << "ImageMagick's identify is not installed";
    // Letter at 96 dpi.
    save(tmp_ / "a.emf", page_emf(816, 1056, u"First page"));
    save(tmp_ / "b.emf", page_emf(816, 1056, u"Second page"));
  }
  // Paths go to convert as they are, but must pass through q when they become part of a shell
  // line.
  std::string p(const std::string& name) const { return (tmp_ / name).string(); }
  // identify's "format width height" of every picture in the file.
  std::string identify(const std::string& name) {
    // The format ends in a newline, so a file with two pictures gives two lines. Only the output
    // is returned, not the exit code; a failed identify shows up as a text mismatch.
    return sh("identify -format '%m %w %h\\n' " + q(p(name))).out;
  }
  // GoogleTest builds a new fixture object for each test, so tmp_ is constructed anew and table
  // rows can reuse names such as o.png.
  TempDir tmp_;
};

struct PictureCase {
  // Becomes the test's name suffix, so it must be unique in the table and hold only letters,
  // digits and underscores.
  const char* name;
  std::vector<std::string> options;
  const char* output;
  const char* identified;  // identify's "format width height"
};

// WithParamInterface adds the parameter without a second ::testing::Test base, which TestWithParam
// would bring in beside the fixture's own.
class ConvertPictureFormats : public ConvertPictures, public ::testing::WithParamInterface<PictureCase> {};

TEST_P(ConvertPictureFormats, WritesAPictureTheToolsRead) {
  const auto& c = GetParam();
  std::vector<std::string> args = c.options;
  args.push_back(p("a.emf"));
  args.push_back(p(c.output));
  const auto r = convert(tmp_, args);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(identify(c.output), std::string(c.identified) + "\n");
  // A case-sensitive comparison: only names ending in lower-case .tif get the additional tiffinfo
  // check.
  if (fs::path(c.output).extension() == ".tif") {
    const auto info = sh("tiffinfo " + q(p(c.output)));
    EXPECT_EQ(info.code, 0) << info.out;
  }
}

// Without --resolution the size stays that of the 96 dpi recording, 816 x 1056. Otherwise it
// scales by resolution / 96: at 300, 816 * 300 / 96 = 2550 and 1056 * 300 / 96 = 3300; at 48 both
// sides halve.
INSTANTIATE_TEST_SUITE_P(
    Table, ConvertPictureFormats,
    ::testing::Values(PictureCase{"Png", {}, "o.png", "PNG 816 1056"},
                      PictureCase{"Png300", {"--resolution", "300"}, "o.png", "PNG 2550 3300"},
                      PictureCase{"Jpeg", {"--quality", "50"}, "o.jpg", "JPEG 816 1056"},
                      PictureCase{"JpegLongName", {"--progressive"}, "o.jpeg", "JPEG 816 1056"},
                      PictureCase{"Bmp", {"--resolution", "48"}, "o.bmp", "BMP3 408 528"},
                      PictureCase{"Gif", {}, "o.gif", "GIF 816 1056"},
                      PictureCase{"Tiff", {}, "o.tif", "TIFF 816 1056"},
                      PictureCase{"TiffMono", {"--mono"}, "o.tif", "TIFF 816 1056"},
                      PictureCase{"FormatOption", {"--format", "png"}, "o.picture", "PNG 816 1056"},
                      PictureCase{"UpperCaseExtension", {}, "O.PNG", "PNG 816 1056"}),
    [](const auto& info_) { return std::string(info_.param.name); });

TEST_F(ConvertPictures, OneFilePerPageNumbered) {
  const auto r = convert(tmp_, {p("a.emf"), p("b.emf"), p("page.png")});
  ASSERT_EQ(r.code, 0) << r.err;
  // Two pages must not also leave a file under the unnumbered name.
  EXPECT_FALSE(fs::exists(tmp_ / "page.png"));
  EXPECT_EQ(identify("page-1.png"), "PNG 816 1056\n");
  EXPECT_EQ(identify("page-2.png"), "PNG 816 1056\n");
}

TEST_F(ConvertPictures, PageNumberPattern) {
  // With %d in the name the number replaces it in place, counting from 1, and no hyphen is added.
  const auto r = convert(tmp_, {p("a.emf"), p("b.emf"), p("scan%d.jpg")});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(identify("scan1.jpg"), "JPEG 816 1056\n");
  EXPECT_EQ(identify("scan2.jpg"), "JPEG 816 1056\n");
}

TEST_F(ConvertPictures, TiffHoldsEveryPageAtTheResolution) {
  const auto r = convert(tmp_, {"--resolution", "200", p("a.emf"), p("b.emf"), p("all.tif")});
  ASSERT_EQ(r.code, 0) << r.err;
  // One line per page proves that both inputs went into the one file; 816 * 200 / 96 = 1700 and
  // 1056 * 200 / 96 = 2200.
  EXPECT_EQ(identify("all.tif"), "TIFF 1700 2200\nTIFF 1700 2200\n");
  const auto info = sh("tiffinfo " + q(p("all.tif")));
  EXPECT_NE(info.out.find("Resolution: 200, 200 pixels/inch"), std::string::npos) << info.out;
}

TEST_F(ConvertPictures, TiffSeparatePagesAndCompression) {
  // No compression is named here, so Group 4 and one bit per sample must follow from --mono alone.
  const auto r = convert(tmp_, {"--separate-pages", "--mono", p("a.emf"), p("b.emf"), p("fax.tif")});
  ASSERT_EQ(r.code, 0) << r.err;
  for (const char* name : {"fax-1.tif", "fax-2.tif"}) {
    const auto info = sh("tiffinfo " + q(p(name)));
    EXPECT_EQ(info.code, 0) << info.out;
    EXPECT_NE(info.out.find("CCITT Group 4"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("Bits/Sample: 1"), std::string::npos) << info.out;
  }
  const auto lzw = convert(tmp_, {"--tiff-compression", "lzw", p("a.emf"), p("lzw.tif")});
  ASSERT_EQ(lzw.code, 0) << lzw.err;
  EXPECT_NE(sh("tiffinfo " + q(p("lzw.tif"))).out.find("Compression Scheme: LZW"), std::string::npos);
}

TEST_F(ConvertPictures, GreyPictures) {
  ASSERT_EQ(convert(tmp_, {"--grey", p("a.emf"), p("g.png")}).code, 0);
  // This format has no newline, so the output is compared without one.
  EXPECT_EQ(sh("identify -format '%[channels]' " + q(p("g.png"))).out, "gray");
}

// Metafiles: EMF as recorded, WMF with a placeable header; libwmf reads the
// WMF and our EMF is a metafile ImageMagick can at least identify by type.
TEST_F(ConvertPictures, MetafilesPerPage) {
  ASSERT_EQ(convert(tmp_, {p("a.emf"), p("b.emf"), p("m.emf")}).code, 0);
  ASSERT_EQ(convert(tmp_, {p("a.emf"), p("b.emf"), p("m.wmf")}).code, 0);
  for (const char* name : {"m-1.emf", "m-2.emf"}) {
    const auto file = sh("file -b " + q(p(name))).out;
    EXPECT_NE(file.find("Windows Enhanced Metafile"), std::string::npos) << name << ": " << file;
  }
  // Placed after the EMF checks so that these still run without libwmf; a failure they recorded
  // outranks the skip.
  if (!have_tool("wmf2svg")) GTEST_SKIP() << "libwmf's wmf2svg is not installed";
  for (const char* name : {"m-1.wmf", "m-2.wmf"}) {
    const auto r = sh("wmf2svg -o " + q(p(std::string(name) + ".svg")) + " " + q(p(name)));
    EXPECT_EQ(r.code, 0) << name << ": " << r.out;
    // Exit code 0 alone would not show that an SVG was written, so the file's content is searched
    // too.
    EXPECT_NE(sh("cat " + q(p(std::string(name) + ".svg"))).out.find("<svg"), std::string::npos) << name;
  }
}

// Smooth edges add the shades between ink and paper; without them (and
// by default for black and white) a page of black text and lines on white
// has its two colours only.
TEST_F(ConvertPictures, Antialiasing) {
  ASSERT_EQ(convert(tmp_, {p("a.emf"), p("smooth.png")}).code, 0);
  ASSERT_EQ(convert(tmp_, {"--antialias", "off", p("a.emf"), p("sharp.png")}).code, 0);
  ASSERT_EQ(convert(tmp_, {"--mono", p("a.emf"), p("mono.png")}).code, 0);
  // %k is the number of distinct colours. If identify prints no number, std::stoi throws and the
  // test fails.
  auto colours = [&](const char* name) { return std::stoi(sh("identify -format %k " + q(p(name))).out); };
  EXPECT_GT(colours("smooth.png"), 2);
  EXPECT_EQ(colours("sharp.png"), 2);
  EXPECT_EQ(colours("mono.png"), 2);
}

TEST_F(ConvertPictures, UsageErrorsWriteNothing) {
  // Each row names an input that exists, so the rejection has to come from the options or the
  // output name. An unknown --format fails even though .png would be valid, and g4 is refused
  // without --mono.
  const std::vector<std::vector<std::string>> lines = {
      {"--resolution", "0", p("a.emf"), p("o.png")},
      {"--resolution", "100000", p("a.emf"), p("o.png")},
      {"--quality", "0", p("a.emf"), p("o.jpg")},
      {"--tiff-compression", "g4", p("a.emf"), p("o.tif")},
      {"--tiff-compression", "jbig", "--mono", p("a.emf"), p("o.tif")},
      {"--format", "xcf", p("a.emf"), p("o.png")},
      {"--user-password", "x", p("a.emf"), p("o.png")},
      {p("a.emf"), p("o.xyz")},
      {"--antialias", "maybe", p("a.emf"), p("o.png")},
  };
  for (const auto& line : lines) {
    const auto r = convert(tmp_, line);
    std::string joined;
    for (const auto& a : line) joined += a + " ";
    // Exit code 2 marks a usage error; unreadable input gives 1, as DamagedInputLeavesNoPicture
    // expects.
    EXPECT_EQ(r.code, 2) << joined << r.err;
    EXPECT_NE(r.err.find("quillpress convert: "), std::string::npos) << joined;
  }
  // Checked once after the loop, because the rows share output names: a file left by any of them
  // is found here.
  for (const char* name : {"o.png", "o.jpg", "o.tif", "o.xyz"}) EXPECT_FALSE(fs::exists(tmp_ / name)) << name;
}

TEST_F(ConvertPictures, DamagedInputLeavesNoPicture) {
  // The name and command line are valid and only the content is wrong, so the failure comes from
  // reading the input.
  write_file(tmp_ / "bad.emf", std::string("not a metafile at all, just text"));
  const auto r = convert(tmp_, {p("bad.emf"), p("o.png")});
  EXPECT_EQ(r.code, 1) << r.err;
  EXPECT_FALSE(fs::exists(tmp_ / "o.png"));
}

}  // namespace
}  // namespace qp::test::convert
