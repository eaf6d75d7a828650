// The graphics building blocks on their own: placement variants, image
// XObject encodings, JPEG pass-through and the pattern table.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <string>

#include "engine/twEngineErrors.hpp"
#include "engine/twJPEGEncoder.hpp"
#include "pdf/twCustomPDFEngine.hpp"
#include "pdf/twFlateFilter.hpp"
#include "pdf/twPDFImageSettings.hpp"
#include "pdf/twPDFImageXObject.hpp"
#include "pdf/twPDFPatterns.hpp"
#include "tests/pdf/twPDFGraphics_support.hpp"

namespace qp {
namespace {

// Calls the PDF image and pattern helpers directly, without an engine or an output file, and
// compares what they return: variant records, encoded images, object text and pattern strings. The
// variant tests start from one placement, a 40 by 30 source shown at 100 by 75, and edit it, so a
// wrong answer points at the edited field. The image tests feed small generated bitmaps or
// hand-built JPEG bytes to the encoders and compare sizes, dictionary entries and data. The tests
// share no state and can run in any order.
TtwImagePlacement BasePlacement() {
  TtwImagePlacement p;
  p.Settings.OutputImageFormat = TtwOutputImageFormat::ifJPEG;
  p.Settings.JPEGQuality = 80;
  p.SourceWidth = 40;
  p.SourceHeight = 30;
  p.DisplayWidth = 100;
  p.DisplayHeight = 75;
  return p;
}

// One row of the equality table: change edits a fresh base placement, and same tells whether the
// variant recorded for the unedited one may still be reused for it.
struct VariantCase {
  const char* name;
  std::function<void(TtwImagePlacement&)> change;
  bool same;
};

TEST(PDFGraphicsVariants, EqualityRule) {
  // A width of 100.3 still matches the recorded 100, while 120 does not. NaN has to count as
  // different, so an undefined size does not pick up an existing image. Angle and frame leave the
  // variant equal, but KeepAspectRatio and Transparent split it.
  const VariantCase cases[] = {
      {"identical", [](TtwImagePlacement&) {}, true},
      {"other format", [](auto& p) { p.Settings.OutputImageFormat = TtwOutputImageFormat::ifBMP; }, false},
      {"other JPEG quality", [](auto& p) { p.Settings.JPEGQuality = 50; }, false},
      {"other pixel format", [](auto& p) { p.Settings.ImagePixelFormat = TPixelFormat::pf8bit; }, false},
      {"other source DPI", [](auto& p) { p.Settings.SourceDPI = 300; }, false},
      {"other placement flag", [](auto& p) { p.Settings.KeepAspectRatio = true; }, false},
      {"transparent", [](auto& p) { p.Settings.Transparent = true; }, false},
      {"other source size", [](auto& p) { p.SourceWidth = 41; }, false},
      {"other display size", [](auto& p) { p.DisplayWidth = 120; }, false},
      {"display size within rounding", [](auto& p) { p.DisplayWidth = 100.3; }, true},
      {"NaN display size", [](auto& p) { p.DisplayWidth = std::nan(""); }, false},
      {"rotation only", [](auto& p) { p.Settings.Angle = 90; }, true},
      {"frame only", [](auto& p) { p.Settings.DrawFrame = true; }, true},
  };
  const TtwPDFImageSettings variant = MakeImageVariant(BasePlacement(), 12);
  EXPECT_EQ(variant.ObjectNumber, 12);
  for (const auto& c : cases) {
    // A new placement for each row keeps one edit from leaking into the next.
    TtwImagePlacement p = BasePlacement();
    c.change(p);
    EXPECT_EQ(SameImageVariant(variant, p), c.same) << c.name;
  }
}

TEST(PDFGraphicsVariants, QualityAndSizeMatterOnlyWhereTheyChangeTheBitmap) {
  TtwImagePlacement bmp = BasePlacement();
  bmp.Settings.OutputImageFormat = TtwOutputImageFormat::ifBMP;
  const TtwPDFImageSettings v = MakeImageVariant(bmp, 6);
  TtwImagePlacement other = bmp;
  other.Settings.JPEGQuality = 10;  // not used by Flate images
  EXPECT_TRUE(SameImageVariant(v, other));
  other.DisplayWidth = 500;
  EXPECT_FALSE(SameImageVariant(v, other));
  // DisplayWidth is still 500 against the recorded 100, so the match below comes from this flag
  // alone.
  other.SizeMatters = false;  // drawn at its own size
  EXPECT_TRUE(SameImageVariant(v, other));
  // Both entries have object number 6 and differ in format. The result 1 therefore shows that the
  // lookup skips the JPEG entry and returns a position in the list, not an object number; -1 means
  // no match.
  std::vector<TtwPDFImageSettings> list{MakeImageVariant(BasePlacement(), 6), v};
  EXPECT_EQ(FindImageVariant(list, bmp), 1);
  EXPECT_EQ(FindImageVariant({}, bmp), -1);
}

// Pixels with an even x + y are dark red and the rest white, so (0, 0) is red and direct
// neighbours always differ.
TBitmap Checker(int w, int h) {
  TBitmap b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.SetPixel(x, y, (x + y) % 2 ? clWhite : RGB(200, 10, 10));
  return b;
}

// The filter and colour space are compared as exact text, so spacing and entry order count.
// encodedHeight is kept apart from height because a JPEG of a single row is expected to come back
// with two.
struct EncodingCase {
  TtwOutputImageFormat format;
  bool compress;
  int width, height;
  int bits;
  std::string filter, colorSpace;
  int encodedHeight;
};

TEST(PDFGraphicsImages, EncodingsAndTheirEntries) {
  // An empty filter is the uncompressed case. The two fax rows differ only in K, where 0 selects
  // one-dimensional Group 3 and -1 Group 4 coding. Columns and Rows must repeat the bitmap size,
  // and 17 one-bit pixels do not fill whole bytes, so the row end is exercised too.
  const EncodingCase cases[] = {
      {TtwOutputImageFormat::ifBMP, true, 5, 3, 8, "/FlateDecode", "/ColorSpace/DeviceRGB", 3},
      {TtwOutputImageFormat::ifBMP, false, 5, 3, 8, "", "/ColorSpace/DeviceRGB", 3},
      {TtwOutputImageFormat::ifJPEG, true, 9, 4, 8, "/DCTDecode", "/ColorSpace/DeviceRGB", 4},
      {TtwOutputImageFormat::ifJPEG, true, 9, 1, 8, "/DCTDecode", "/ColorSpace/DeviceRGB", 2},
      {TtwOutputImageFormat::ifCCITT3, true, 17, 5, 1, "[/CCITTFaxDecode]",
       "/ColorSpace/DeviceGray /DecodeParms [<</K 0 /Columns 17 /Rows 5 >>]", 5},
      {TtwOutputImageFormat::ifCCITT4, true, 17, 5, 1, "[/CCITTFaxDecode]",
       "/ColorSpace/DeviceGray /DecodeParms [<</K -1 /Columns 17 /Rows 5 >>]", 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.format));
    TtwImageSettings s;
    s.OutputImageFormat = c.format;
    const TtwPDFEncodedImage e = EncodePDFImage(Checker(c.width, c.height), s, c.compress, 3);
    EXPECT_EQ(e.Width, c.width);
    EXPECT_EQ(e.Height, c.encodedHeight);
    EXPECT_EQ(e.BitsPerComponent, c.bits);
    EXPECT_EQ(e.Filter, c.filter);
    EXPECT_EQ(e.ColorSpace, c.colorSpace);
    EXPECT_FALSE(e.Data.empty());
  }
}

// The data is 2 x 2 x 3 = 12 bytes without row padding: 1 2 3 0 0 0 for the top row, then 0 0 0 7
// 8 9. Unequal channel values and the diagonal placement expose swapped colours or a bottom-up row
// order.
TEST(PDFGraphicsImages, FlateRowsAreRedGreenBlueFromTheTop) {
  TBitmap b(2, 2);
  b.SetPixel(0, 0, RGB(1, 2, 3));
  b.SetPixel(1, 1, RGB(7, 8, 9));
  TtwImageSettings s;
  const TtwPDFEncodedImage raw = EncodePDFImage(b, s, false, 0);
  // The length is given because the literal holds zero bytes; without it the string would end
  // after the first three.
  EXPECT_EQ(raw.Data, std::string("\x01\x02\x03\0\0\0\0\0\0\x07\x08\x09", 12));
  const TtwPDFEncodedImage packed = EncodePDFImage(b, s, true, 2);
  // Deflate output can vary with level and library, so the test decodes it and compares rows
  // instead of packed bytes.
  EXPECT_EQ(TtwFlateFilter().DecodeString(packed.Data), raw.Data);
}

TEST(PDFGraphicsImages, RefusesWhatItCannotWrite) {
  TtwImageSettings s;
  // The same default settings encode a 2 by 2 bitmap in the test above, so the empty bitmap alone
  // causes this exception.
  EXPECT_THROW(EncodePDFImage(TBitmap(), s, true, 0), TtwException);
  s.OutputImageFormat = TtwOutputImageFormat::ifPNG;
  EXPECT_THROW(EncodePDFImage(Checker(2, 2), s, true, 0), TtwException);
}

// Size and colour space have to come from the JPEG's own headers, while the data stays byte for
// byte the same, which avoids a second lossy encoding. The unequal 23 and 7 would reveal swapped
// dimensions.
TEST(PDFGraphicsImages, JPEGDataPassesThroughWithItsFrameSize) {
  const std::string jpeg = EncodeJPEG(Checker(23, 7), 90)->ToString();
  const TtwPDFEncodedImage e = PassThroughJPEG(jpeg);
  EXPECT_EQ(e.Width, 23);
  EXPECT_EQ(e.Height, 7);
  EXPECT_EQ(e.Filter, "/DCTDecode");
  EXPECT_EQ(e.ColorSpace, "/ColorSpace/DeviceRGB");
  EXPECT_EQ(e.Data, jpeg);
}

// SOI, a frame header of the marker (precision, 2 x 2 pixels, the
// components), then one scan and EOI.
std::string HandMadeJPEG(unsigned char sof, unsigned char precision, unsigned char components) {
  std::string d = "\xFF\xD8\xFF";
  d += static_cast<char>(sof);
  // The segment length counts its own two bytes, the precision, height, width and component count,
  // 2 + 1 + 2 + 2 + 1 = 8, plus three bytes per component. Three components give 17, written high
  // byte first as 00 11.
  const std::size_t len = 8 + 3 * std::size_t{components};
  d += static_cast<char>(len >> 8);
  d += static_cast<char>(len & 0xFF);
  d += static_cast<char>(precision);
  d += std::string("\x00\x02\x00\x02", 4);
  d += static_cast<char>(components);
  // Each component has its number, sampling factors of 1 by 1 and quantization table 0. The brace
  // form keeps the final zero byte, which a plain literal would lose.
  for (unsigned char c = 1; c <= components; ++c) d += std::string{char(c), '\x11', '\x00'};
  d += std::string("\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00", 10);  // scan header
  // FF 00 is a stuffed data byte and FF D0 a restart marker. A search for the end of the scan must
  // pass over both, or it would stop before the real end marker.
  d += std::string("\x12\xFF\x00\x34\xFF\xD0\x56", 7);               // coded data
  return d + "\xFF\xD9";
}

TEST(PDFGraphicsImages, JPEGDataThatCannotPassThroughSaysWhy) {
  using namespace std::string_literals;
  const std::string jpeg = EncodeJPEG(Checker(23, 7), 90)->ToString();
  // The rows that cut the file rely on the end marker being the last two bytes and on a scan
  // marker being found, so both are asserted first.
  ASSERT_EQ(jpeg.substr(jpeg.size() - 2), "\xFF\xD9");
  const std::size_t scan = jpeg.find("\xFF\xDA");
  ASSERT_NE(scan, std::string::npos);
  struct Case {
    const char* name;
    std::string data;
    ErrorKind kind;
    const char* message;  // the whole message, or its start for damage
  };
  // The s suffix keeps zero bytes that would otherwise end the string early. In the segment row
  // the length 40 00 means 16384 bytes, but the whole input has 10. In the short frame row the
  // length 2 covers nothing but the length field itself.
  const Case cases[] = {
      {"nothing", "", ErrorKind::unsupported, "Unknown Graphics format"},
      {"a PNG", "\x89PNG\r\n\x1A\n....", ErrorKind::unsupported, "Unknown Graphics format"},
      {"the start marker only", "\xFF\xD8", ErrorKind::damaged, "Damaged JPEG data: "},
      {"cut in the headers", jpeg.substr(0, 20), ErrorKind::damaged, "Damaged JPEG data: "},
      {"cut in the scan", jpeg.substr(0, scan + 20), ErrorKind::damaged,
       "Damaged JPEG data: the data ends inside a scan"},
      {"without its end marker", jpeg.substr(0, jpeg.size() - 2), ErrorKind::damaged,
       "Damaged JPEG data: the data ends inside a scan"},
      {"a frame header too short", "\xFF\xD8\xFF\xC0\x00\x02"s, ErrorKind::damaged,
       "Damaged JPEG data: the frame header is 2 bytes long"},
      {"a segment past the end", "\xFF\xD8\xFF\xE0\x40\x00JFIF"s, ErrorKind::damaged,
       "Damaged JPEG data: a segment at offset 2 runs past the end of the data"},
      {"no frame before the scan", "\xFF\xD8\xFF\xDA\x00\x02"s,
       ErrorKind::damaged, "Damaged JPEG data: a scan comes before the frame header"},
      {"12-bit samples", HandMadeJPEG(0xC1, 12, 3), ErrorKind::unsupported,
       "Unsupported JPEG data: 12-bit samples"},
      {"arithmetic coding", HandMadeJPEG(0xC9, 8, 3), ErrorKind::unsupported,
       "Unsupported JPEG data: arithmetic coding"},
      {"lossless coding", HandMadeJPEG(0xC3, 8, 1), ErrorKind::unsupported,
       "Unsupported JPEG data: lossless coding"},
      {"two components", HandMadeJPEG(0xC0, 8, 2), ErrorKind::unsupported,
       "Unsupported JPEG data: 2 colour components"},
  };
  for (const auto& c : cases) {
    try {
      PassThroughJPEG(c.data);
      // Reached only when nothing was thrown. It records a failure without leaving the loop, so
      // the remaining rows still run.
      ADD_FAILURE() << c.name << ": accepted";
    } catch (const Error& e) {
      EXPECT_EQ(e.kind(), c.kind) << c.name;
      // rfind from position 0 can match only at the start, which makes this a prefix test.
      EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << c.name << ": " << e.what();
    }
  }
  // The unsupported ones are still graphics this system does not know how
  // to write, and the hand-made frame is otherwise sound.
  EXPECT_THROW(PassThroughJPEG(HandMadeJPEG(0xC1, 12, 3)), EUnsupportedGraphics);
  // The marker C1 was refused with 12-bit samples and is accepted with 8, so the sample depth
  // decides and not the marker. One component gives DeviceGray.
  const TtwPDFEncodedImage gray = PassThroughJPEG(HandMadeJPEG(0xC1, 8, 1));
  EXPECT_EQ(gray.Width, 2);
  EXPECT_EQ(gray.ColorSpace, "/ColorSpace/DeviceGray");
}

TEST(PDFGraphicsImages, ObjectTextAndEncryptionCallback) {
  TtwPDFEncodedImage e;
  e.Width = 3;
  e.Height = 2;
  e.Filter = "/DCTDecode";
  e.ColorSpace = "/ColorSpace/DeviceRGB";
  e.Data = "abc";
  int seen = 0;
  // The callback replaces three bytes with four, and the expected text says Length 4, so the
  // length must be taken after the callback has run. A length taken earlier would be wrong for any
  // cipher that adds bytes.
  const std::string text = PDFImageXObject(9, "1_0", e, [&](std::string& bytes, int object) {
    seen = object;
    bytes = "XYZW";
  });
  EXPECT_EQ(seen, 9);
  EXPECT_EQ(text,
            "9 0 obj\r\n<< /Type/XObject/Subtype/Image/Name/Img1_0/Width 3/Height 2"
            "/BitsPerComponent 8/Filter/DCTDecode/ColorSpace/DeviceRGB/Length 4>>\r\nstream\r\n"
            "XYZW\r\nendstream\r\nendobj\r\n");
}

TEST(PDFGraphicsImages, ColorKeyMaskMarksKeyPixels) {
  TBitmap b(9, 2);
  b.Fill(clWhite);
  b.SetPixel(0, 0, RGB(0, 255, 0));
  b.SetPixel(8, 1, RGB(0, 255, 0));
  const TtwPDFEncodedImage m = ColorKeyMask(b, RGB(0, 255, 0), false, 0);
  // Nine pixels need two bytes per row, leftmost pixel in the highest bit. Pixel (0, 0) sets 80 in
  // the first byte, and (8, 1) sets 80 in the second byte of the second row.
  EXPECT_EQ(m.Data, std::string("\x80\x00\x00\x80", 4));
  // A key colour found nowhere gives empty data instead of a mask of zeros.
  EXPECT_TRUE(ColorKeyMask(b, RGB(1, 2, 3), true, 1).Data.empty());
}

TEST(PDFGraphicsPatterns, HatchStylesHaveTheirOwnPatterns) {
  const std::pair<TBrushStyle, std::string_view> cases[] = {
      {TBrushStyle::bsHorizontal, "PH"}, {TBrushStyle::bsVertical, "PV"},
      {TBrushStyle::bsFDiagonal, "PFD"}, {TBrushStyle::bsBDiagonal, "PBD"},
      {TBrushStyle::bsCross, "PC"},      {TBrushStyle::bsDiagCross, "PDC"},
      {TBrushStyle::bsSolid, ""},        {TBrushStyle::bsClear, ""},
  };
  std::set<std::string_view> contents;
  for (const auto& [style, name] : cases) {
    EXPECT_EQ(HatchPatternName(style), name);
    if (name.empty()) continue;
    // insert reports false for a content already in the set, so two styles that share one drawing
    // fail here.
    EXPECT_TRUE(contents.insert(HatchPatternContent(name)).second) << name;
  }
  EXPECT_EQ(HatchPatternContent("PI"), "");
  EXPECT_EQ(HatchPatternContent("XX"), "");
}

TEST(PDFGraphicsPatterns, DictionariesCarryOnlyTheirOwnEntries) {
  const std::string hatch = HatchPatternDictionary();
  const std::string picture = BackgroundPatternDictionary(7, 96, 48, 10, 20);
  EXPECT_EQ(hatch, HatchPatternDictionary());  // nothing accumulates between uses
  const auto count = [](const std::string& s, const std::string& n) {
    std::size_t k = 0;
    for (auto p = s.find(n); p != std::string::npos; p = s.find(n, p + 1)) ++k;
    return k;
  };
  for (const std::string& d : {hatch, picture}) {
    EXPECT_EQ(count(d, "/PatternType"), 1u);
    EXPECT_EQ(count(d, "/PaintType"), 1u);
    EXPECT_EQ(count(d, "/BBox"), 1u);
    // Neither function is given the content stream, so its length cannot be stated here.
    EXPECT_EQ(d.find("/Length"), std::string::npos);
  }
  // PaintType 2 takes its colour from the place of use, so one hatch can serve different brush
  // colours; PaintType 1 carries its own colours, as a picture must.
  EXPECT_NE(hatch.find("/PaintType 2"), std::string::npos);
  EXPECT_NE(picture.find("/PaintType 1"), std::string::npos);
  EXPECT_NE(picture.find("/XObject << /Img0 7 0 R >>"), std::string::npos);
  EXPECT_NE(picture.find("/Matrix [1 0 0 1 10.0000 20.0000]/XStep 96.0000/YStep 48.0000"),
            std::string::npos);
  // PDF draws an image into the unit square, so the matrix has to scale it to the 96 by 48 tile.
  EXPECT_EQ(BackgroundPatternContent(96, 48), "\r\nq\r\n96.0000 0 0 48.0000 0 0 cm\r\n/Img0 Do\r\nQ");
}

}  // namespace
}  // namespace qp

namespace qp::test {
namespace {

// Hex strings such as 0E1F contain an E between digits and must not be taken for exponents. PDF
// has no exponent notation and no nan or inf, so those tokens are bad wherever a number may stand.
TEST(PDFGraphicsNumbers, BadNumberCheckSeesOnlyNumberTokens) {
  EXPECT_FALSE(HasBadNumber("1.0000 0 0 1.0000 0 0 cm [<00E3>12.0 <0E1F>] TJ"));
  for (const char* bad : {"1e30 0 m", "0 -2.5E+07 l", "[nan 1] d", "x inf l"})
    EXPECT_TRUE(HasBadNumber(bad)) << bad;
}

}  // namespace
}  // namespace qp::test
