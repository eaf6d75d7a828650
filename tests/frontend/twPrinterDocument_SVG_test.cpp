// The SVG output document of a print job: one SVG per page with its
// pictures, every file among the generated files, an existing output never
// overwritten under "add a number", nothing left after a failed job.
#include <gtest/gtest.h>

#include <algorithm>

#include "frontend/twPrinterSVGDocument.hpp"
#include "tests/frontend/twPrinterDocument_support.hpp"
#include "tests/support/dib_builder.hpp"
#include "tests/support/loopback_server.hpp"

namespace qp::frontend::documents_test {
namespace {

namespace fs = std::filesystem;
using qp::test::read_file;
using qp::test::write_file;

std::vector<std::string> FileNames(const std::vector<fs::path>& paths) {
  std::vector<std::string> names;
  for (const auto& p : paths) names.push_back(p.filename().string());
  return names;
}

std::vector<std::string> Folder(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Page file n with a line of text and a 2 x 2 red picture.
void WritePicturePage(const fs::path& base, int n) {
  using namespace platform::emf;
  CanvasSetup setup;
  setup.frame = RectL{0, 0, kPageWidth * 2540 / 96, kPageHeight * 2540 / 96};
  MetafileCanvas c(setup);
  LogFontW font;
  font.height = -24;
  font.face_name = u"DejaVu Sans";
  c.select_object(c.create_font(font));
  c.set_bk_mode(TRANSPARENT);
  c.ext_text_out(PointL{96, 96}, 0, std::nullopt, u"Figure & <table>");
  Dib dib;
  dib.info = qp::test::dib_header(2, 2, 24);
  // Bottom-up rows of 2 BGR pixels, each row padded to 8 bytes.
  dib.bits = {0, 0, 255, 0, 0, 255, 0, 0, 0, 0, 255, 0, 0, 255, 0, 0};
  c.stretch_dibits(RectL{100, 200, 200, 100}, RectL{0, 0, 2, 2}, dib);
  fs::path p = base;
  p += std::to_string(n) + ".gmf";
  c.save(p);
}

class SVGDocumentTest : public DocumentTest {
 protected:
  void SetUp() override {
    DocumentTest::SetUp();
    if (RunTool("command -v xmllint").status != 0 || RunTool("command -v rsvg-convert").status != 0)
      GTEST_SKIP() << "xmllint or rsvg-convert is not installed";
  }

  void WritePicturePages(int count) {
    for (int n = 1; n <= count; ++n) WritePicturePage(page_base, n);
    pages = count;
  }

  // Runs an SVG job; the document's generated files.
  std::vector<fs::path> Job(const std::string& name, TtwFileExistsOptions options = {}, bool* ok = nullptr) {
    auto doc = twCreatePrinterDocument(ofSVG);
    EXPECT_NE(doc, nullptr);
    if (!doc) return {};
    auto settings = Settings("[PDF - Best Quality]");
    settings->SetTitle("Q&A <script>alert(1)</script>");
    Arrange(*doc, root / "out" / name, std::move(settings), options);
    const bool done = Produce(*doc);
    if (ok) *ok = done;
    else EXPECT_TRUE(done) << doc->ErrorMessage() << boxes.str();
    return doc->GeneratedFiles();
  }
};

TEST_F(SVGDocumentTest, EveryPageAndPictureIsWrittenListedAndValid) {
  WritePicturePages(2);
  const auto files = Job("Report");
  // Page 1's SVG first (opened after creation), each page's pictures after it.
  EXPECT_EQ(FileNames(files),
            (std::vector<std::string>{"Report1.svg", "Report_1_I.jpg", "Report2.svg", "Report_2_I.jpg"}));
  EXPECT_EQ(Folder(root / "out"), (std::vector<std::string>{"Report1.svg", "Report2.svg", "Report_1_I.jpg",
                                                            "Report_2_I.jpg"}));
  for (const char* page : {"Report1.svg", "Report2.svg"}) {
    const fs::path svg = root / "out" / page;
    const auto lint = RunTool("xmllint --noout " + Quote(svg));
    EXPECT_EQ(lint.status, 0) << lint.output;
    EXPECT_EQ(lint.output, "");
    const auto title = RunTool("xmllint --xpath \"string(//*[local-name()='title'])\" " + Quote(svg));
    EXPECT_EQ(title.output, "Q&A <script>alert(1)</script>\n");
    const auto render = RunTool("rsvg-convert " + Quote(svg) + " -o " + Quote(root / "page.png"));
    EXPECT_EQ(render.status, 0) << render.output;
    EXPECT_EQ(render.output, "");
    // The picture shows where the page put it.
    const auto red = RunTool("convert " + Quote(root / "page.png") + " -format '%[pixel:p{150,150}]' info:");
    EXPECT_EQ(red.output.rfind("srgb(2", 0), 0u) << red.output;
  }
  EXPECT_EQ(Names().back(), "QUILLPRESS_ENDDOC");
}

// "Add a number": the earlier job's files stay as they were; the new job
// takes the first base name none of whose files exists.
TEST_F(SVGDocumentTest, AddANumberNeverTouchesAnEarlierJob) {
  WritePicturePages(1);
  write_file(root / "out" / "Report1.svg", "earlier page");
  write_file(root / "out" / "Report_1_I.jpg", "earlier picture");
  const auto files = Job("Report", TtwFileExistsOptions{1, 1, 0});
  EXPECT_EQ(FileNames(files), (std::vector<std::string>{"Report-11.svg", "Report-1_1_I.jpg"}));
  EXPECT_EQ(read_file(root / "out" / "Report1.svg"), "earlier page");
  EXPECT_EQ(read_file(root / "out" / "Report_1_I.jpg"), "earlier picture");
  // Replace: the same names are written anew.
  const auto again = Job("Report", TtwFileExistsOptions{0, 1, 0});
  EXPECT_EQ(FileNames(again), (std::vector<std::string>{"Report1.svg", "Report_1_I.jpg"}));
  EXPECT_NE(read_file(root / "out" / "Report1.svg"), "earlier page");
}

// Delivery sees the pictures too: an upload carries every page and picture.
TEST_F(SVGDocumentTest, UploadCarriesThePagesAndTheirPictures) {
  fs::create_directories(root / "ftp" / "incoming");
  auto ftp = qp::test::LoopbackServer::Start("ftp_server.py", {(root / "ftp").string(), "printer", "secret"});
  if (ftp.Missing()) GTEST_SKIP() << ftp.Problem();
  ASSERT_TRUE(ftp.Running()) << ftp.Problem();
  WritePicturePages(1);
  auto doc = twCreatePrinterDocument(ofSVG);
  auto settings = Settings("[PDF - Best Quality]");
  for (const auto& [k, v] : std::vector<std::pair<std::string, std::string>>{
           {"FTPAfterCreate", "1"}, {"FTPServer", "127.0.0.1"}, {"FTPPortNo", std::to_string(ftp.Port())},
           {"FTPUserID", "printer"}, {"FTPPassword", "secret"}, {"FTPCurrentDir", "incoming"},
           {"FTPUsePassive", "1"}, {"FTPSecurity", "0"}, {"FTPAllowPlainAuth", "1"}})
    settings->WriteValue(k, v);
  Arrange(*doc, root / "out" / "out", std::move(settings));
  ASSERT_TRUE(Produce(*doc)) << doc->ErrorMessage() << boxes.str();
  EXPECT_EQ(FileNames(doc->GeneratedFiles()), (std::vector<std::string>{"out1.svg", "out_1_I.jpg"}));
  for (const char* name : {"out1.svg", "out_1_I.jpg"})
    EXPECT_EQ(read_file(root / "ftp" / "incoming" / name), read_file(root / "out" / name)) << name;
}

// A job that fails on the way leaves no page and no picture behind.
TEST_F(SVGDocumentTest, AFailedJobLeavesNothing) {
  WritePicturePages(2);
  fs::remove(page_base.string() + "2.gmf");  // page 2 cannot be read
  bool ok = true;
  const auto files = Job("Broken", {}, &ok);
  EXPECT_FALSE(ok);
  EXPECT_TRUE(files.empty());
  EXPECT_TRUE(Folder(root / "out").empty()) << ::testing::PrintToString(Folder(root / "out"));
  EXPECT_EQ(Names().back(), "QUILLPRESS_ABORT");
}

}  // namespace
}  // namespace qp::frontend::documents_test
