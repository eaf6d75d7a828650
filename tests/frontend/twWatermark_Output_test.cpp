// Watermarks stamped on the pages of a job in every format: the text of a
// PDF or SVG stamp is real text on exactly the chosen pages, placed where
// the placement rule says (pdftotext -bbox); picture formats carry the
// stamp's pixels at the same place, and the PDF stamp rendered by pdftoppm
// lines up with the PNG stamp.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <regex>

#include "engine/twMeasure.hpp"
#include "frontend/twWatermarkGeometry.hpp"
#include "tests/frontend/twPrinterDocument_support.hpp"

namespace qp::frontend::documents_test {
namespace {

namespace fs = std::filesystem;
using qp::test::read_file;
using qp::test::write_file;

struct TextStamp {
  std::string text = "CONFIDENTIAL";
  int angle = 0;
  int horiz = 1, vert = 1;
  double x = 0, y = 0;
  std::string font = "DejaVu Sans,48,1,255,False,False,False,False";
  int fill_style = 1;
  int fill_color = 16777215;
};

std::string TextData(const TextStamp& t) {
  return "<TextData TxtName=\"t\"><Text>" + t.text + "</Text><X>" + std::to_string(t.x) + "</X><Y>" +
         std::to_string(t.y) + "</Y><Angle>" + std::to_string(t.angle) + "</Angle><Font>" + t.font +
         "</Font><FillStyle>" + std::to_string(t.fill_style) + "</FillStyle><FillColor>" +
         std::to_string(t.fill_color) + "</FillColor><HorizPos>" + std::to_string(t.horiz) +
         "</HorizPos><VertPos>" + std::to_string(t.vert) + "</VertPos></TextData>";
}

struct Word {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// Words of one page of pdftotext -bbox that equal `text`.
std::vector<Word> Words(const fs::path& pdf, int page, const std::string& text) {
  const std::string out = RunTool("pdftotext -bbox -f " + std::to_string(page) + " -l " +
                                  std::to_string(page) + " " + Quote(pdf) + " -").output;
  std::vector<Word> words;
  const std::regex re("<word xMin=\"([0-9.-]+)\" yMin=\"([0-9.-]+)\" xMax=\"([0-9.-]+)\" yMax=\"([0-9.-]+)\">([^<]*)</word>");
  for (auto it = std::sregex_iterator(out.begin(), out.end(), re); it != std::sregex_iterator(); ++it) {
    if ((*it)[5] != text) continue;
    words.push_back({std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]), std::stod((*it)[4])});
  }
  return words;
}


struct Pixels {
  int width = 0, height = 0;
  std::string rgb;  // 3 bytes a pixel, rows from the top
  bool Red(int x, int y) const {
    const auto at = 3 * (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x));
    const auto r = static_cast<unsigned char>(rgb[at]), g = static_cast<unsigned char>(rgb[at + 1]),
               b = static_cast<unsigned char>(rgb[at + 2]);
    return r > 200 && g < 60 && b < 60;
  }
  std::array<int, 3> At(int x, int y) const {
    const auto at = 3 * (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x));
    return {static_cast<unsigned char>(rgb[at]), static_cast<unsigned char>(rgb[at + 1]),
            static_cast<unsigned char>(rgb[at + 2])};
  }
};

// A binary PPM (P6, 8 bits) as pixels; empty when it is none.
Pixels ParsePPM(const std::string& ppm) {
  Pixels p;
  std::size_t at = 0;
  auto token = [&] {
    for (;;) {
      while (at < ppm.size() && std::isspace(static_cast<unsigned char>(ppm[at]))) ++at;
      if (at >= ppm.size() || ppm[at] != '#') break;
      while (at < ppm.size() && ppm[at] != '\n') ++at;  // a comment
    }
    const std::size_t start = at;
    while (at < ppm.size() && !std::isspace(static_cast<unsigned char>(ppm[at]))) ++at;
    return ppm.substr(start, at - start);
  };
  if (token() != "P6") return {};
  const std::string w = token(), h = token();
  if (w.empty() || h.empty() || w.find_first_not_of("0123456789") != std::string::npos ||
      h.find_first_not_of("0123456789") != std::string::npos)
    return {};
  p.width = std::stoi(w);
  p.height = std::stoi(h);
  if (token() != "255") return {};
  ++at;
  p.rgb = ppm.substr(at);
  if (p.rgb.size() != 3 * static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height)) return {};
  return p;
}

// A picture file's pixels through ImageMagick.
Pixels PicturePixels(const fs::path& file) {
  return ParsePPM(RunTool("(convert " + Quote(file) + " -depth 8 ppm:- 2>/dev/null)").output);
}

// Page n of a PDF rendered by pdftoppm at the page's pixel size (96 dpi).
Pixels PdfPixels(const fs::path& pdf, int page, const fs::path& folder) {
  const fs::path out = folder / ("render-" + std::to_string(page));
  RunTool("pdftoppm -r 96 -singlefile -f " + std::to_string(page) + " -l " + std::to_string(page) + " " +
          Quote(pdf) + " " + Quote(out));
  fs::path file = out;
  file += ".ppm";
  return ParsePPM(read_file(file));
}

struct InkBox {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
  long count = 0;
};

// The upright box of the red (stamp) pixels.
InkBox RedInk(const Pixels& p) {
  InkBox b;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x)
      if (p.Red(x, y)) {
        b.left = std::min(b.left, x), b.right = std::max(b.right, x + 1);
        b.top = std::min(b.top, y), b.bottom = std::max(b.bottom, y + 1);
        ++b.count;
      }
  return b;
}

// Pixels of the colours a turned picture's transparent corners are keyed
// with (magenta-like).
long KeyColoured(const Pixels& p) {
  long n = 0;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      const auto c = p.At(x, y);
      n += (c[0] > 200 && c[1] < 60 && c[2] > 200) || (c[0] < 60 && c[1] > 200 && c[2] < 60);
    }
  return n;
}

std::string NoBlanks(std::string text) {
  text.erase(std::remove_if(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c); }), text.end());
  return text;
}

std::string PdfPageText(const fs::path& pdf, int page) {
  return NoBlanks(RunTool("pdftotext -raw -f " + std::to_string(page) + " -l " + std::to_string(page) + " " +
                          Quote(pdf) + " -").output);
}

constexpr const char* kStampFont = "DejaVu Sans,40,1,255,False,False,False,False";

TFont StampFont() {
  TFont font;
  font.Name = "DejaVu Sans";
  font.SetSize(40);
  return font;
}

struct ImageStamp {
  std::string picture;
  int angle = 0;
  int horiz = 1, vert = 1;
  std::string x = "0", y = "0", width = "120", height = "60";
  bool aspect = false, cover = false;
};

std::string ImageData(const ImageStamp& i) {
  auto b = [](bool v) { return std::string(v ? "True" : "False"); };
  return "<ImageData ImgName=\"i\"><Image>" + i.picture + "</Image><X>" + i.x + "</X><Y>" + i.y +
         "</Y><Angle>" + std::to_string(i.angle) + "</Angle><Width>" + i.width + "</Width><Height>" +
         i.height + "</Height><HorizPos>" + std::to_string(i.horiz) + "</HorizPos><VertPos>" +
         std::to_string(i.vert) + "</VertPos><AspectRatio>" + b(i.aspect) + "</AspectRatio><CoverPage>" +
         b(i.cover) + "</CoverPage></ImageData>";
}

class WatermarkJobTest : public DocumentTest {
 protected:
  void SetUp() override {
    DocumentTest::SetUp();
    for (const char* tool : {"pdftotext", "pdftoppm", "convert", "xmllint"})
      if (RunTool(std::string("command -v ") + tool).status != 0) GTEST_SKIP() << tool << " is not installed";
    picture = (root / "red.png").string();
    RunTool("convert -size 60x30 xc:red " + Quote(picture));
  }

  std::string picture;

  // The watermark profiles file holds one profile "Stamp" of these items.
  void UseProfile(const std::string& items) {
    manager.reset();
    write_file(root / "Profiles" / "WatermarkProfiles.xml",
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Tarnwell><WatermarkProfiles><Profile PName=\"Stamp\">" +
                   items + "</Profile></WatermarkProfiles></Tarnwell>");
    manager = std::make_unique<profiles::TtwProfileManager>(root.path());
  }

  fs::path Job(int format, const std::string& name, int range = 0, const std::string& list = "",
               bool overlay = false) {
    const auto files = Files(format, name, range, list, overlay);
    return files.empty() ? fs::path() : files.front();
  }

  std::vector<fs::path> Files(int format, const std::string& name, int range = 0,
                              const std::string& list = "", bool overlay = false, bool enabled = true) {
    auto doc = twCreatePrinterDocument(format);
    EXPECT_NE(doc, nullptr);
    if (!doc) return {};
    auto settings = Settings("[PDF - Best Quality]");
    settings->SetTIFFMultiPage(false);
    settings->SetWatermarkEnabled(enabled);
    settings->SetWatermarkProfile("Stamp");
    settings->SetwtmkPageRange(range);
    settings->SetwtmkSelectPageRange(list);
    settings->SetwtmkOverlay(overlay);
    Arrange(*doc, root / "out" / name, std::move(settings));
    const bool ok = Produce(*doc);
    EXPECT_TRUE(ok) << doc->ErrorMessage() << boxes.str();
    return doc->GeneratedFiles();
  }
};

TEST_F(WatermarkJobTest, PdfStampIsTextWhereThePlacementSays) {
  WritePages(3);
  TextStamp t;
  UseProfile(TextData(t));
  const fs::path pdf = Job(ofPDF, "Report");
  ASSERT_TRUE(QpdfClean(pdf));
  for (int page = 1; page <= 3; ++page) {
    const auto words = Words(pdf, page, t.text);
    ASSERT_EQ(words.size(), 1u) << page;
    TFont font;
    font.Name = "DejaVu Sans";
    font.SetSize(48);
    const auto size = MeasureTextSize(u"CONFIDENTIAL", font);
    TtwStampRequest r{kPageWidth, kPageHeight, size.Width, size.Height, 0, TtwStampAnchor::Centre,
                      TtwStampAnchor::Centre, 0, 0, true};
    const auto p = twPlaceStamp(r);
    EXPECT_NEAR(words[0].x0, p.Left * 0.75, 1.0);
    EXPECT_NEAR(words[0].x1, p.Right * 0.75, 1.0);
    // pdftotext's word top is the font's ascender line, below the top of
    // the text cell (which holds the internal leading too).
    EXPECT_GE(words[0].y0, p.Top * 0.75 - 1.0);
    EXPECT_LE(words[0].y0, (p.Top + size.Height / 4) * 0.75);
    EXPECT_NEAR(words[0].y1, p.Bottom * 0.75, 1.0);
  }
}


// Stamp over the blue rectangle of the page (96..400 x 300..500): under the
// content it is hidden there, over it it shows; in the PNG and in the PDF.
TEST_F(WatermarkJobTest, UnderlayIsCoveredOverlayCovers) {
  WritePages(1);
  ImageStamp i;
  i.picture = picture, i.horiz = 0, i.vert = 0, i.x = "150", i.y = "350", i.width = "100", i.height = "100";
  UseProfile(ImageData(i));
  for (bool over : {false, true}) {
    SCOPED_TRACE(over ? "over" : "under");
    const auto png = Files(ofPNG, over ? "Over" : "Under", wprAll, "", over);
    const fs::path pdf = Job(ofPDF, over ? "Over" : "Under", wprAll, "", over);
    ASSERT_EQ(png.size(), 1u);
    for (const Pixels& p : {PicturePixels(png[0]), PdfPixels(pdf, 1, root.path())}) {
      ASSERT_EQ(p.width, kPageWidth);
      EXPECT_EQ(p.Red(200, 400), over);   // inside the rectangle
      EXPECT_TRUE(p.Red(200, 360) == over);
      EXPECT_FALSE(p.Red(300, 400));      // the rectangle beside the stamp
    }
  }
}

// The content drawn after an underlay looks as it does without one: every
// pixel away from the stamp is the same, in the PNG and in the PDF.
TEST_F(WatermarkJobTest, ContentAfterAnUnderlayIsUnchanged) {
  WritePages(2);
  TextStamp t;
  t.horiz = 2, t.vert = 2, t.angle = 30, t.font = "Times New Roman,30,1,255,True,True,True,False";
  t.fill_style = 0, t.fill_color = 65280;  // a green fill behind the letters
  ImageStamp i;
  i.picture = picture, i.horiz = 0, i.vert = 2, i.angle = 15;
  UseProfile(TextData(t) + ImageData(i));
  const auto plain_png = Files(ofPNG, "Plain", wprAll, "", false, false);
  const fs::path plain_pdf = Job(ofPDF, "Plain", wprAll, "", false);  // replaced below
  const auto stamped_png = Files(ofPNG, "Stamped", wprAll, "", false);
  const fs::path stamped_pdf = Job(ofPDF, "Stamped", wprAll, "", false);
  const fs::path bare_pdf = [&] {
    const auto files = Files(ofPDF, "Bare", wprAll, "", false, false);
    return files.empty() ? fs::path() : files.front();
  }();
  ASSERT_EQ(plain_png.size(), 2u);
  ASSERT_EQ(stamped_png.size(), 2u);
  for (int page = 1; page <= 2; ++page) {
    SCOPED_TRACE(page);
    const std::pair<Pixels, Pixels> pairs[] = {
        {PicturePixels(plain_png[static_cast<std::size_t>(page - 1)]),
         PicturePixels(stamped_png[static_cast<std::size_t>(page - 1)])},
        {PdfPixels(bare_pdf, page, root / "out"), PdfPixels(stamped_pdf, page, root.path())}};
    for (const auto& [plain, stamped] : pairs) {
      ASSERT_EQ(plain.width, kPageWidth);
      ASSERT_EQ(stamped.width, kPageWidth);
      long differing = 0;
      // The stamps sit in the lower part of the page; the content above.
      for (int y = 0; y < 600; ++y)
        for (int x = 0; x < kPageWidth; ++x) differing += plain.At(x, y) != stamped.At(x, y);
      EXPECT_EQ(differing, 0);
      EXPECT_GT(RedInk(stamped).count, 0);
    }
  }
  (void)plain_pdf;
}

// A text whose anchor lies off the page is cut by the page edge, not left
// out; a text wider than the page is drawn whole and cut at both edges.
TEST_F(WatermarkJobTest, TextOverThePageEdgeIsClippedNotDropped) {
  WritePages(1);
  TextStamp up;
  up.text = "EDGEWISE", up.horiz = 0, up.vert = 0, up.y = -20, up.x = -30, up.font = kStampFont;
  TextStamp wide;
  wide.text = "WIDERTHANTHEPAGEWIDERTHANTHEPAGE", wide.vert = 2, wide.font = "DejaVu Sans,60,1,255,False,False,False,False";
  UseProfile(TextData(up) + TextData(wide));
  const fs::path pdf = Job(ofPDF, "Edge");
  const std::string text = NoBlanks(RunTool("pdftotext -raw -nopgbrk " + Quote(pdf) + " -").output);
  EXPECT_NE(text.find("EDGEWISE"), std::string::npos) << text;
  const auto png = Files(ofPNG, "Edge");
  ASSERT_EQ(png.size(), 1u);
  for (const Pixels& p : {PicturePixels(png[0]), PdfPixels(pdf, 1, root.path())}) {
    const InkBox ink = RedInk(p);
    EXPECT_EQ(ink.left, 0);
    EXPECT_EQ(ink.top, 0);
    EXPECT_EQ(ink.right, kPageWidth);
  }
}

// Hostile watermark items: each is skipped or clamped with a warning, the
// job is written whole, and the good item beside them is still stamped.
TEST_F(WatermarkJobTest, BadItemsNeverCostAPage) {
  WritePages(3);
  write_file(root / "empty.png", "");
  write_file(root / "junk.png", "\x89PNG\r\n\x1a\nthis is no picture");
  // A BMP header of a picture 0 pixels wide.
  std::string bmp = "BM";
  auto put32 = [&](std::uint32_t v) { for (int k = 0; k < 4; ++k) bmp += static_cast<char>(v >> (8 * k)); };
  auto put16 = [&](std::uint16_t v) { for (int k = 0; k < 2; ++k) bmp += static_cast<char>(v >> (8 * k)); };
  put32(58), put32(0), put32(54), put32(40), put32(0), put32(1), put16(1), put16(24), put32(0), put32(4);
  put32(0), put32(0), put32(0), put32(0), put32(0);
  write_file(root / "zero.bmp", bmp);
  // PNG files of 100,000 pixels a side: one whole (100000 x 1), one whose
  // header promises 100000 x 100000 pixels and then ends.
  const std::string wide = (root / "wide.png").string(), vast = (root / "vast.png").string();
  const std::string png_writer =
      "import struct,sys,zlib\n"
      "def chunk(k,d): return struct.pack('>I',len(d))+k+d+struct.pack('>I',zlib.crc32(k+d))\n"
      "w,h,whole=int(sys.argv[2]),int(sys.argv[3]),sys.argv[4]=='1'\n"
      "data=chunk(b'IDAT',zlib.compress(b'\\0'+b'\\xff\\0\\0'*w)) if whole else b''\n"
      "open(sys.argv[1],'wb').write(b'\\x89PNG\\r\\n\\x1a\\n'+chunk(b'IHDR',struct.pack('>IIBBBBB',w,h,8,2,0,0,0))+data+chunk(b'IEND',b''))\n";
  write_file(root / "png.py", png_writer);
  RunTool("python3 " + Quote(root / "png.py") + " " + Quote(wide) + " 100000 1 1");
  RunTool("python3 " + Quote(root / "png.py") + " " + Quote(vast) + " 100000 100000 0");
  struct Bad {
    const char* name;
    std::string item;
  };
  auto image = [&](std::string file, std::string x = "0", std::string y = "0", int angle = 0,
                   std::string w = "120", std::string h = "60") {
    ImageStamp i;
    i.picture = std::move(file), i.x = std::move(x), i.y = std::move(y), i.angle = angle;
    i.width = std::move(w), i.height = std::move(h);
    return ImageData(i);
  };
  TextStamp huge_angle;
  huge_angle.angle = 1000000000, huge_angle.text = "TURNED";
  TextStamp negative_angle;
  negative_angle.angle = -1000000000, negative_angle.text = "BACKWARDS";
  TextStamp nan_offsets;
  nan_offsets.text = "NOWHERE";
  const Bad bad[] = {
      {"missing picture", image((root / "missing.png").string())},
      {"empty picture file", image((root / "empty.png").string())},
      {"damaged picture", image((root / "junk.png").string())},
      {"picture 0 pixels wide", image((root / "zero.bmp").string())},
      {"picture 100000 pixels wide", image(wide)},
      {"picture 100000 pixels a side", image(vast)},
      {"NaN offsets", image(picture, "NaN", "nan")},
      {"huge offsets", image(picture, "1e300", "-1e300")},
      {"box of no area", image(picture, "0", "0", 0, "0", "0")},
      {"huge box", image(picture, "0", "0", 45, "1e300", "1e300")},
      {"angle 1e9", image(picture, "0", "0", 1000000000)},
      {"angle -1e9", image(picture, "0", "0", -1000000000)},
      {"text angle 1e9", TextData(huge_angle)},
      {"text angle -1e9", TextData(negative_angle)},
      {"empty text", "<TextData TxtName=\"e\"><Text>   </Text></TextData>"},
      {"text without font", "<TextData TxtName=\"f\"><Text>BARE</Text><X>inf</X><Y>-nan</Y></TextData>"},
      {"sentinel", TextData(TextStamp{})},
  };
  std::string items;
  for (const auto& b : bad) items += b.item;
  UseProfile(items);
  for (const char* list : {"0,-3,a,99999999999", "1-"}) {
    SCOPED_TRACE(list);
    const fs::path pdf = Job(ofPDF, "Bad", wprCustom, list);
    ASSERT_TRUE(QpdfClean(pdf));
    EXPECT_EQ(PdfInfoField(pdf, "Pages"), "3");
    const bool stamped = std::string(list) == "1-";
    for (int page = 1; page <= 3; ++page)
      EXPECT_EQ(PdfPageText(pdf, page).find("CONFIDENTIAL") != std::string::npos, stamped) << page;
    if (!stamped) continue;
    // Every other format with the same items: every page written.
    for (int format : {ofPNG, ofSVG, ofTIFF, ofEMF, ofWMF, ofJPEG, ofBMP, ofGIF}) {
      const auto files = Files(format, "Bad" + std::to_string(format), wprCustom, list);
      EXPECT_GE(files.size(), 3u) << format;
    }
  }
}

// Pages exported as one picture (an opaque page) get the stamp over the
// picture even when it is asked for under the content: still text, and
// still seen.
TEST_F(WatermarkJobTest, PagesExportedAsPicturesShowAnUnderlay) {
  WritePages(1);
  TextStamp t;
  t.font = kStampFont;
  UseProfile(TextData(t));
  auto doc = twCreatePrinterDocument(ofPDF);
  auto settings = Settings("[PDF - Best Quality]");
  settings->SetPDFExportAsImage(true);
  settings->SetWatermarkEnabled(true);
  settings->SetWatermarkProfile("Stamp");
  Arrange(*doc, root / "out" / "Picture", std::move(settings));
  ASSERT_TRUE(Produce(*doc)) << doc->ErrorMessage();
  const fs::path pdf = doc->GeneratedFiles().front();
  EXPECT_NE(PdfPageText(pdf, 1).find("CONFIDENTIAL"), std::string::npos);
  EXPECT_EQ(PdfPageText(pdf, 1).find("Quarterly"), std::string::npos);  // the content is a picture
  EXPECT_GT(RedInk(PdfPixels(pdf, 1, root.path())).count, 1000);
}

// The metafile formats carry the stamp as records: WMF read by libwmf shows
// the text, EMF holds it as text records.
TEST_F(WatermarkJobTest, MetafilesCarryTheStampText) {
  if (RunTool("command -v wmf2svg").status != 0) GTEST_SKIP() << "wmf2svg is not installed";
  WritePages(2);
  UseProfile(TextData(TextStamp{}));
  const auto wmf = Files(ofWMF, "Meta", wprFirst);
  ASSERT_EQ(wmf.size(), 2u);
  for (std::size_t n = 0; n < 2; ++n) {
    const auto svg = RunTool("wmf2svg -o /dev/stdout " + Quote(wmf[n])).output;
    EXPECT_EQ(svg.find("CONFIDENTIAL") != std::string::npos, n == 0) << n;
  }
  const auto emf = Files(ofEMF, "Meta", wprFirst);
  ASSERT_EQ(emf.size(), 2u);
  const std::u16string wide = u"CONFIDENTIAL";
  const std::string utf16(reinterpret_cast<const char*>(wide.data()), wide.size() * 2);
  EXPECT_NE(read_file(emf[0]).find(utf16), std::string::npos);
  EXPECT_EQ(read_file(emf[1]).find(utf16), std::string::npos);
}

struct StampCase {
  const char* name;
  bool image;
  int angle;
  int horiz, vert;
  int range;
  const char* list;
  bool overlay;
  std::vector<int> pages;  // stamped pages of three
  bool cover = false;
  bool tiff = false;  // TIFF too (the same page picture as PNG)
};

void PrintTo(const StampCase& c, std::ostream* os) { *os << c.name; }

// Where the placement rule puts the stamp of a case on a page of the test size.
TtwStampPlacement Expected(const StampCase& c) {
  TtwStampRequest r;
  r.PageWidth = kPageWidth;
  r.PageHeight = kPageHeight;
  r.Angle = c.cover ? 0 : twNormalizeWatermarkAngle(c.angle);
  if (c.image) {
    const auto box = twWatermarkImageBox(kPageWidth, kPageHeight, 120, 60, false, c.cover, 60, 30);
    r.Width = box.Width, r.Height = box.Height;
    r.Horiz = twImageAnchor(c.horiz), r.Vert = twImageAnchor(c.vert);
    r.Text = false;
  } else {
    const auto size = MeasureTextSize(u"CONFIDENTIAL", StampFont());
    r.Width = size.Width, r.Height = size.Height;
    r.Horiz = twTextAnchor(c.horiz), r.Vert = twTextAnchor(c.vert);
  }
  return twPlaceStamp(r);
}

class WatermarkTable : public WatermarkJobTest, public ::testing::WithParamInterface<StampCase> {};

TEST_P(WatermarkTable, EveryFormatStampsTheChosenPagesAtTheSamePlace) {
  const StampCase& c = GetParam();
  WritePages(3);
  if (c.image) {
    ImageStamp i;
    i.picture = picture, i.angle = c.angle, i.horiz = c.horiz, i.vert = c.vert, i.cover = c.cover;
    UseProfile(ImageData(i));
  } else {
    TextStamp t;
    t.angle = c.angle, t.horiz = c.horiz, t.vert = c.vert, t.font = kStampFont;
    UseProfile(TextData(t));
  }
  const auto stamped = [&](int page) { return std::find(c.pages.begin(), c.pages.end(), page) != c.pages.end(); };
  const TtwStampPlacement box = Expected(c);

  const fs::path pdf = Job(ofPDF, "Report", c.range, c.list, c.overlay);
  ASSERT_TRUE(QpdfClean(pdf));
  EXPECT_EQ(PdfInfoField(pdf, "Pages"), "3");
  const auto png = Files(ofPNG, "Report", c.range, c.list, c.overlay);
  ASSERT_EQ(png.size(), 3u);
  std::vector<fs::path> svg;
  for (const auto& f : Files(ofSVG, "Report", c.range, c.list, c.overlay))
    if (f.extension() == ".svg") svg.push_back(f);
  ASSERT_EQ(svg.size(), 3u);
  const auto tiff = c.tiff ? Files(ofTIFF, "Scan", c.range, c.list, c.overlay) : std::vector<fs::path>();
  if (c.tiff) {
    ASSERT_EQ(tiff.size(), 3u);
  }

  for (int page = 1; page <= 3; ++page) {
    SCOPED_TRACE(std::string(c.name) + ", page " + std::to_string(page));
    const std::string svg_text = read_file(svg[static_cast<std::size_t>(page - 1)]);
    if (!c.image) {
      // Searchable text on exactly the chosen pages.
      EXPECT_EQ(PdfPageText(pdf, page).find("CONFIDENTIAL") != std::string::npos, stamped(page));
      const auto xpath = RunTool("xmllint --xpath \"count(//*[local-name()='text'][normalize-space(.)='CONFIDENTIAL'])\" " +
                                 Quote(svg[static_cast<std::size_t>(page - 1)]));
      EXPECT_EQ(NoBlanks(xpath.output), stamped(page) ? "1" : "0");
      if (stamped(page) && c.angle % 90 == 0) {
        // Upright or quarter-turned text: pdftotext's word box is the text
        // box (across the baseline its ink side starts at the font's
        // ascender line, below the top of the text cell).
        const auto words = Words(pdf, page, "CONFIDENTIAL");
        ASSERT_EQ(words.size(), 1u);
        const Word& w = words[0];
        const double got[] = {w.x0, w.y0, w.x1, w.y1};
        const double want[] = {box.Left * 0.75, box.Top * 0.75, box.Right * 0.75, box.Bottom * 0.75};
        const int angle = twNormalizeWatermarkAngle(c.angle);
        const int ascender = angle == 0 ? 1 : angle == 90 ? 0 : angle == 180 ? 3 : 2;
        for (int side = 0; side < 4; ++side) {
          if (side != ascender) {
            EXPECT_NEAR(got[side], want[side], 1.0) << "side " << side;
          } else {
            // Inside the cell by less than a quarter of its height.
            const double cell = std::min(box.Bottom - box.Top, box.Right - box.Left) * 0.75;
            EXPECT_LE(std::abs(got[side] - want[side]), cell / 4) << "side " << side;
          }
        }
      }
    }
    const Pixels from_pdf = PdfPixels(pdf, page, root.path());
    const Pixels from_png = PicturePixels(png[static_cast<std::size_t>(page - 1)]);
    const Pixels from_tiff = c.tiff ? PicturePixels(tiff[static_cast<std::size_t>(page - 1)]) : from_png;
    ASSERT_EQ(from_png.width, kPageWidth) << png[static_cast<std::size_t>(page - 1)];
    ASSERT_EQ(from_pdf.width, kPageWidth);
    ASSERT_EQ(from_tiff.width, kPageWidth);
    const InkBox a = RedInk(from_png), b = RedInk(from_pdf), t = RedInk(from_tiff);
    // A turned picture's corners are transparent, not its key colour.
    EXPECT_EQ(KeyColoured(from_png), 0);
    EXPECT_EQ(KeyColoured(from_pdf), 0);
    if (!stamped(page)) {
      EXPECT_EQ(a.count, 0);
      EXPECT_EQ(b.count, 0);
      EXPECT_EQ(t.count, 0);
      continue;
    }
    ASSERT_GT(a.count, 0);
    ASSERT_GT(b.count, 0);
    // The ink lies in the box the placement rule gives, cut by the page.
    const double l = std::max(0.0, box.Left), tp = std::max(0.0, box.Top);
    const double r = std::min<double>(kPageWidth, box.Right), bt = std::min<double>(kPageHeight, box.Bottom);
    EXPECT_GE(a.left, l - 2);
    EXPECT_GE(a.top, tp - 2);
    EXPECT_LE(a.right, r + 2);
    EXPECT_LE(a.bottom, bt + 2);
    if (c.image) {
      // A picture fills its box.
      EXPECT_NEAR(a.left, l, 2);
      EXPECT_NEAR(a.top, tp, 2);
      EXPECT_NEAR(a.right, r, 2);
      EXPECT_NEAR(a.bottom, bt, 2);
    } else {
      EXPECT_GT(a.right - a.left, (r - l) / 2);
      EXPECT_GT(a.bottom - a.top, (bt - tp) / 3);
    }
    // The PDF stamp lines up with the picture's, and TIFF with PNG.
    EXPECT_NEAR(b.left, a.left, 1);
    EXPECT_NEAR(b.top, a.top, 1);
    EXPECT_NEAR(b.right, a.right, 1);
    EXPECT_NEAR(b.bottom, a.bottom, 1);
    EXPECT_EQ(t.left, a.left);
    EXPECT_EQ(t.top, a.top);
    EXPECT_EQ(t.right, a.right);
    EXPECT_EQ(t.bottom, a.bottom);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Stamps, WatermarkTable,
    ::testing::Values(
        StampCase{"TextCentreAllPages", false, 0, 1, 1, wprAll, "", false, {1, 2, 3}, false, true},
        StampCase{"TextLeftTop45Even", false, 45, 0, 0, wprEven, "", false, {2}},
        StampCase{"TextRightBottomMinus30Odd", false, -30, 2, 2, wprOdd, "", true, {1, 3}, false, true},
        StampCase{"TextCentreBottom725First", false, 725, 1, 2, wprFirst, "", false, {1}},
        StampCase{"TextRightTopLastOver", false, 0, 2, 0, wprLast, "", true, {3}},
        StampCase{"TextLeftCentre90Custom", false, 90, 0, 1, wprCustom, "1, 3-", false, {1, 3}},
        StampCase{"ImageRightBottom", true, 0, 2, 2, wprCustom, "2-", false, {2, 3}},
        StampCase{"ImageLeftTop", true, 0, 0, 0, wprAll, "", false, {1, 2, 3}},
        StampCase{"ImageCentre45Over", true, 45, 1, 1, wprOdd, "", true, {1, 3}, false, true},
        StampCase{"ImageRightBottomMinus30", true, -30, 2, 2, wprEven, "", false, {2}},
        StampCase{"ImageCentreBottom725", true, 725, 4, 2, wprCustom, "3", true, {3}},
        StampCase{"ImageCoverPage", true, 30, 1, 1, wprFirst, "", false, {1}, true}),
    [](const auto& info_) { return std::string(info_.param.name); });

}  // namespace
}  // namespace qp::frontend::documents_test
