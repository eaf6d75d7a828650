// The picture documents of a print job (TIFF, PNG, JPEG, BMP, GIF): the
// files they write and name, the profile keys that reach the engines, and
// an existing output that must never be overwritten under "add a number".
#include <gtest/gtest.h>

#include "frontend/twPrinterImageDocument.hpp"
#include "tests/frontend/twPrinterDocument_support.hpp"

namespace qp::frontend::documents_test {
namespace {

namespace fs = std::filesystem;
using qp::test::read_file;
using qp::test::write_file;

// Drops the folders so that a failed comparison prints short names; the order of the files is kept
// and is part of what the tests check.
std::vector<std::string> FileNames(const std::vector<fs::path>& paths) {
  std::vector<std::string> names;
  for (const auto& p : paths) names.push_back(p.filename().string());
  return names;
}

// The doubled backslash hands a literal \n to identify, which turns it into a line break. A
// multi-page file therefore gives one line per page, which the TIFF tests count on.
std::string Identify(const fs::path& file) {
  return RunTool("identify -format '%m %w %h\\n' " + Quote(file)).output;
}

class PictureDocumentTest : public DocumentTest {
 protected:
  // The base set-up comes first because it prepares the folders. A skip raised here keeps the test
  // body from running.
  void SetUp() override {
    DocumentTest::SetUp();
    if (RunTool("command -v identify").status != 0) GTEST_SKIP() << "ImageMagick's identify is not installed";
  }

  // Runs a job of the format with the profile's settings changed by `edit`.
  std::vector<fs::path> Job(int format, const std::string& name,
                            const std::function<void(profiles::TtwProfileSettings&)>& edit = {},
                            TtwFileExistsOptions options = {}) {
    auto doc = twCreatePrinterDocument(format);
    // A fatal check cannot be used in a function that returns a value, so the failure is recorded
    // here and the next line leaves by hand.
    EXPECT_NE(doc, nullptr);
    if (!doc) return {};
    auto settings = Settings("[PDF - Best Quality]");
    // Calling an empty std::function would throw, and edit is empty by default.
    if (edit) edit(*settings);
    Arrange(*doc, root / "out" / name, std::move(settings), options);
    const bool ok = Produce(*doc);
    EXPECT_TRUE(ok) << doc->ErrorMessage() << boxes.str();
    // Returned even when the job failed; the failure is already recorded, and callers see whatever
    // list the document kept.
    return doc->GeneratedFiles();
  }
};

struct FormatCase {
  const char* name;
  int format;
  std::vector<std::string> files;
  // An empty text marks the metafile format, which identify is not asked about; the test sends
  // those files through wmf2svg instead.
  const char* identified;  // identify's line for each file
};

class PictureFormats : public PictureDocumentTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(PictureFormats, EveryFileWrittenAndListed) {
  const auto& c = GetParam();
  WritePages(3);
  const auto files = Job(c.format, "Report");
  EXPECT_EQ(FileNames(files), c.files);
  for (const auto& f : files) {
    EXPECT_EQ(f.parent_path(), root / "out");
    if (*c.identified == 0) {
      const auto r = RunTool("wmf2svg -o /dev/null " + Quote(f));
      EXPECT_EQ(r.status, 0) << f << ": " << r.output;
      continue;
    }
    const std::string id = Identify(f);
    // Takes the first line alone, since the 3-page TIFF yields three. If the output has no line
    // break, npos + 1 wraps to 0, the substring is empty and the check fails as it should.
    EXPECT_EQ(id.substr(0, id.find('\n') + 1), std::string(c.identified) + "\n") << f;
  }
  // Nothing but the listed files is left in the folder.
  std::size_t count = 0;
  // Counts what is really in the folder, so a file the document wrote but did not list shows up as
  // a difference.
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(root / "out")) ++count;
  EXPECT_EQ(count, files.size());
}

// The sizes are a letter page at 96 pixels per inch: 8.5 * 96 = 816 and 11 * 96 = 1056. Formats
// with one picture per file put the page number straight after the name; the multi-page TIFF has
// none.
INSTANTIATE_TEST_SUITE_P(
    Table, PictureFormats,
    ::testing::Values(
        FormatCase{"Png", ofPNG, {"Report1.png", "Report2.png", "Report3.png"}, "PNG 816 1056"},
        FormatCase{"Jpeg", ofJPEG, {"Report1.jpg", "Report2.jpg", "Report3.jpg"}, "JPEG 816 1056"},
        FormatCase{"Bmp", ofBMP, {"Report1.bmp", "Report2.bmp", "Report3.bmp"}, "BMP3 816 1056"},
        FormatCase{"Gif", ofGIF, {"Report1.gif", "Report2.gif", "Report3.gif"}, "GIF 816 1056"},
        // One multi-page file, listed like the others (delivery and
        // clean-up see it).
        FormatCase{"Tiff", ofTIFF, {"Report.tif"}, "TIFF 816 1056"},
        // Metafiles, one per page, read by libwmf.
        FormatCase{"Wmf", ofWMF, {"Report1.wmf", "Report2.wmf", "Report3.wmf"}, ""}),
    [](const auto& info_) { return std::string(info_.param.name); });

// The scale multiplies both size and resolution: 3.125 * 96 = 300 pixels per inch, 816 * 3.125 =
// 2550 and 1056 * 3.125 = 3300. Two pages in one file give the two equal lines.
TEST_F(PictureDocumentTest, TiffScaleSetsSizeAndResolution) {
  WritePages(2);
  const auto files = Job(ofTIFF, "Fax", [](profiles::TtwProfileSettings& s) {
    s.SetTIFFHorizontal(3.125);
    s.SetTIFFVertical(3.125);
    s.SetTIFFGrayscale(true);
  });
  ASSERT_EQ(FileNames(files), std::vector<std::string>{"Fax.tif"});
  EXPECT_EQ(Identify(files[0]), "TIFF 2550 3300\nTIFF 2550 3300\n");
  const auto info = RunTool("tiffinfo " + Quote(files[0])).output;
  EXPECT_NE(info.find("Resolution: 300, 300 pixels/inch"), std::string::npos) << info;
  EXPECT_NE(info.find("min-is-black"), std::string::npos) << info;
}

// With multi-page off, a TIFF job names its files like the other picture formats, one numbered
// file per page.
TEST_F(PictureDocumentTest, TiffSinglePagesWhenNotMultiPage) {
  WritePages(2);
  const auto files = Job(ofTIFF, "Scan", [](profiles::TtwProfileSettings& s) { s.SetTIFFMultiPage(false); });
  EXPECT_EQ(FileNames(files), (std::vector<std::string>{"Scan1.tif", "Scan2.tif"}));
}

TEST_F(PictureDocumentTest, RgbaPngIsVisible) {
  WritePages(1);
  const auto files = Job(ofPNG, "Alpha", [](profiles::TtwProfileSettings& s) { s.SetPNGColorType(2); });
  ASSERT_EQ(files.size(), 1u);
  // Checks two things at once: the file has an alpha channel, and that channel is fully opaque,
  // without which the page would look empty in a viewer.
  EXPECT_EQ(RunTool("identify -format '%[channels] %[opaque]' " + Quote(files[0])).output, "srgba true");
}

struct NumberCase {
  const char* name;
  std::int32_t option;
  std::vector<std::string> existing;
  std::vector<std::string> written;
};

class PictureNumbering : public PictureDocumentTest, public ::testing::WithParamInterface<NumberCase> {};

TEST_P(PictureNumbering, EarlierFilesStayUntouched) {
  const auto& c = GetParam();
  WritePages(2);
  for (const auto& name : c.existing) write_file(root / "out" / name, "earlier job");
  const auto files = Job(ofPNG, "Report", {}, TtwFileExistsOptions{c.option, 1, 0});
  EXPECT_EQ(FileNames(files), c.written);
  // Files that the job is expected to overwrite are left out; the others must still hold the text
  // written above.
  for (const auto& name : c.existing) {
    if (std::find(c.written.begin(), c.written.end(), name) != c.written.end()) continue;
    EXPECT_EQ(read_file(root / "out" / name), "earlier job") << name;
  }
  for (const auto& f : files) EXPECT_EQ(Identify(f).substr(0, 3), "PNG") << f;
}

INSTANTIATE_TEST_SUITE_P(
    Table, PictureNumbering,
    ::testing::Values(
        NumberCase{"ReplaceOverwrites", 0, {"Report1.png"}, {"Report1.png", "Report2.png"}},
        NumberCase{"NumberWhenAnyPageExists", 1, {"Report2.png"}, {"Report-11.png", "Report-12.png"}},
        NumberCase{"NumberSkipsTaken", 1, {"Report1.png", "Report-11.png"}, {"Report-21.png", "Report-22.png"}},
        NumberCase{"NoNumberWhenFree", 1, {"Report.png"}, {"Report1.png", "Report2.png"}},
        // Pictures cannot be merged: append numbers too.
        NumberCase{"AppendNumbers", 3, {"Report1.png"}, {"Report-11.png", "Report-12.png"}}),
    [](const auto& info_) { return std::string(info_.param.name); });

TEST_F(PictureDocumentTest, EmfPagesAsRecorded) {
  WritePages(2);
  const auto files = Job(ofEMF, "Meta");
  ASSERT_EQ(FileNames(files), (std::vector<std::string>{"Meta1.emf", "Meta2.emf"}));
  // The page files' records come through: the text is in the metafile.
  const std::string bytes = read_file(files[0]);
  // The EMF header carries its signature at byte 40.
  EXPECT_EQ(bytes.substr(40, 4), " EMF");
  const std::u16string text = u"Quarterly";
  // Metafile text is stored as UTF-16 with the low byte first, so the nine characters are searched
  // for as 18 raw bytes. Taking them straight from memory assumes a little-endian machine.
  const std::string wide(reinterpret_cast<const char*>(text.data()), text.size() * 2);
  EXPECT_NE(bytes.find(wide), std::string::npos);
}

TEST_F(PictureDocumentTest, MissingPageFileLeavesNothing) {
  WritePages(2);
  // The second of two pages is missing, so a picture of page 1 may already have been written when
  // the job fails, and it has to be removed again.
  fs::remove(page_base.string() + "2.gmf");
  auto doc = twCreatePrinterDocument(ofPNG);
  Arrange(*doc, root / "out" / "Broken", Settings("[PDF - Best Quality]"), TtwFileExistsOptions{1, 1, 0});
  // The failure must come back as a result, not as an exception out of the job.
  EXPECT_FALSE(Produce(*doc));
  EXPECT_TRUE(doc->GeneratedFiles().empty());
  EXPECT_TRUE(fs::is_empty(root / "out"));  // no placeholder, no half-written page
}

}  // namespace
}  // namespace qp::frontend::documents_test
