// The pixel renderer: text placement (alignment, recorded advances,
// escapement, opaque and clipped rectangles), bands and the memory budget,
// and bad input.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "engine/metafile_font.hpp"
#include "engine/metafile_renderer.hpp"
#include "platform/fonts/font_face.hpp"
#include "platform/metafile/canvas.hpp"
#include "tests/engine/mfp_play.hpp"
#include "tests/support/dib_builder.hpp"

namespace qp::mfp {
namespace {

namespace emf = platform::emf;

// The device is 1000 pixels over 1000 millimetres, so one pixel is one millimetre. The frame
// counts hundredths of a millimetre, hence the factor 100: canvas(120, 60) gets a frame of 12000 ×
// 6000 and its coordinates are pixels of a 120 × 60 picture.
emf::MetafileCanvas canvas(int w, int h) {
  emf::CanvasSetup s;
  s.device = {1000, 1000, 1000, 1000};
  s.frame = emf::RectL{0, 0, w * 100, h * 100};
  return emf::MetafileCanvas(s);
}

// Hands back the picture alone and drops the playback result, so a test that asks whether playback
// completed has to call render_metafile itself.
TBitmap render(const std::vector<std::uint8_t>& emf, int w, int h, bool antialias = false) {
  RenderOptions o;
  o.width = w;
  o.height = h;
  o.antialias = antialias;
  return render_metafile(emf, o).picture;
}

// The start values are inverted so that the first matching pixel sets all four edges. With no
// match left and top stay INT_MAX and right and bottom stay -1, so check pixels before relying on
// an edge.
struct Ink {
  int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1;  // inclusive
  int pixels = 0;
};

// Where pixels of the colour are.
Ink ink(const TBitmap& b, TColor color = 0) {
  Ink k;
  // The top byte of each pixel is masked off before comparing, so color must have a zero top byte
  // or nothing matches.
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x)
      if ((b.Pixel(x, y) & 0xFFFFFF) == color) {
        k.left = std::min(k.left, x);
        k.right = std::max(k.right, x);
        k.top = std::min(k.top, y);
        k.bottom = std::max(k.bottom, y);
        ++k.pixels;
      }
  return k;
}

// The tests pass a negative height, which in a LOGFONT asks for the character height without
// internal leading; a positive one would mean the whole cell.
emf::LogFontW arial(int height) {
  emf::LogFontW f;
  f.height = height;
  f.face_name = u"Arial";
  return f;
}

// Where the text "HH" at (40, 30) of a 120 × 60 page with the alignment is drawn.
Ink hh(std::uint32_t align, std::uint32_t options = 0, std::optional<emf::RectL> rect = std::nullopt,
           std::vector<std::int32_t> dx = {}, emf::LogFontW font = arial(-20)) {
  auto c = canvas(120, 60);
  c.select_object(c.create_font(font));
  c.set_bk_mode(emf::TRANSPARENT);
  c.set_text_align(align);
  c.ext_text_out({40, 30}, options, rect, u"HH", dx);
  return ink(render(c.finish(), 120, 60));
}

TEST(RendererText, AlignmentPlacesTheTextAroundItsReference) {
  // Expected positions come from the metrics of the font found for the same LOGFONT, so they
  // follow whatever face stands in for Arial on this machine.
  auto font = platform_font([] {
    MfpDcState dc;
    dc.font.log = arial(-20);
    return font_of(dc);
  }());
  ASSERT_TRUE(font);
  const int ascent = font->text_metrics().tmAscent, descent = font->text_metrics().tmDescent;
  const int cap = static_cast<int>(font->outline_metrics().otmsCapEmHeight);

  const Ink top_left = hh(emf::TA_LEFT | emf::TA_TOP);
  // Stops here if almost nothing was drawn, because the edges of an empty Ink would make the
  // comparisons below meaningless.
  ASSERT_GT(top_left.pixels, 20);
  EXPECT_NEAR(top_left.left, 40 + 1, 2);              // the H's side bearing
  EXPECT_EQ(top_left.bottom, 30 + ascent - 1);         // the H stands on the baseline
  // The cap height is compared only when the font reports one.
  if (cap > 0) {
    EXPECT_NEAR(top_left.top, 30 + ascent - cap, 1);
  }

  const Ink baseline = hh(emf::TA_LEFT | emf::TA_BASELINE);
  // The reference y of 30 is now the baseline itself, so the last inked row of the H is the one
  // above it.
  EXPECT_EQ(baseline.bottom, 29);
  EXPECT_EQ(baseline.left, top_left.left);

  const Ink bottom = hh(emf::TA_LEFT | emf::TA_BOTTOM);
  // The cell ends at y = 30, which lifts the baseline by the descent, and the last inked row lies
  // one above that.
  EXPECT_EQ(bottom.bottom, 29 - descent);

  const Ink right = hh(emf::TA_RIGHT | emf::TA_TOP);
  const int width = top_left.right - top_left.left;
  EXPECT_LE(right.right, 40);
  EXPECT_EQ(right.right - right.left, width);

  const Ink centre = hh(emf::TA_CENTER | emf::TA_TOP);
  EXPECT_NEAR((centre.left + centre.right) / 2.0, 40, 2);
}

TEST(RendererText, RecordedAdvancesPlaceEachCharacter) {
  const Ink natural = hh(0);
  // The first advance of 50 puts the second H at x = 90, still on the 120-pixel page; the last
  // advance has no character after it to move.
  const Ink spread = hh(0, 0, std::nullopt, {50, 0});
  EXPECT_EQ(spread.left, natural.left);
  // The second H starts 50 pixels after the first.
  const int h_width = (natural.right - natural.left + 1) / 2;
  // h_width is half the inked span, gap between the letters included, so the tolerance of 3
  // absorbs the side bearings.
  EXPECT_NEAR(spread.right, natural.left + 50 + h_width, 3);
}

TEST(RendererText, OpaqueRectangleAndClipping) {
  // ETO_OPAQUE fills the rectangle with the background colour; ETO_CLIPPED keeps the glyphs inside.
  auto c = canvas(120, 60);
  c.select_object(c.create_font(arial(-20)));
  c.set_bk_color(0x0000FF);
  // Right and bottom are exclusive, so the box inks columns 30 to 49 and rows 20 to 39. Starting
  // at (40, 30), the 20-pixel letters would run past both edges without clipping.
  c.ext_text_out({40, 30}, emf::ETO_OPAQUE | emf::ETO_CLIPPED, emf::RectL{30, 20, 50, 40}, u"HH");
  const TBitmap b = render(c.finish(), 120, 60);
  const Ink red = ink(b, 0x0000FF), black = ink(b);
  EXPECT_EQ(red.left, 30);
  EXPECT_EQ(red.top, 20);
  EXPECT_EQ(red.right, 49);
  EXPECT_EQ(red.bottom, 39);
  ASSERT_GT(black.pixels, 0);
  EXPECT_GE(black.left, 30);
  EXPECT_LE(black.right, 49);
  EXPECT_LE(black.bottom, 39);
  // Of 7200 pixels the 20 × 20 box may change 400, so 6800 must stay white; a glyph pixel outside
  // the box would lower the count.
  EXPECT_EQ(ink(b, 0xFFFFFF).pixels, 120 * 60 - 20 * 20);
}

TEST(RendererText, EscapementTurnsTheBaseline) {
  auto font = arial(-20);
  font.escapement = 900;  // up the page
  const Ink up = hh(emf::TA_BASELINE, 0, std::nullopt, {}, font);
  const Ink flat = hh(emf::TA_BASELINE);
  // A quarter turn swaps the text's width and height, so each extent is compared with the other
  // one of the flat text.
  EXPECT_NEAR(up.bottom - up.top, flat.right - flat.left, 2);
  EXPECT_NEAR(up.right - up.left, flat.bottom - flat.top, 2);
  EXPECT_LE(up.bottom, 30);  // running upwards from the reference
  EXPECT_LE(up.right, 40);   // the letters' tops to the left of the baseline
  EXPECT_GE(up.right, 38);
}

TEST(RendererText, UnknownFaceFallsBackAndUnderlineIsDrawn) {
  auto font = arial(-20);
  font.face_name = u"No Such Face At All";
  font.underline = 1;
  const Ink k = hh(emf::TA_BASELINE, 0, std::nullopt, {}, font);
  ASSERT_GT(k.pixels, 20);
  // An H on this baseline ends at row 29, so ink below row 30 can only come from the underline.
  EXPECT_GT(k.bottom, 30);  // the underline below the baseline
}

TEST(RendererText, SmoothedTextHasInBetweenShades) {
  auto c = canvas(120, 60);
  c.select_object(c.create_font(arial(-20)));
  c.ext_text_out({40, 30}, 0, std::nullopt, u"HO");
  const auto bytes = c.finish();
  const TBitmap smooth = render(bytes, 120, 60, true), sharp = render(bytes, 120, 60, false);
  auto greys = [](const TBitmap& b) {
    int n = 0;
    // Counts the pixels that are neither black nor white; each true comparison adds one.
    for (TColor px : b.Pixels()) n += (px & 0xFFFFFF) != 0 && (px & 0xFFFFFF) != 0xFFFFFF;
    return n;
  };
  EXPECT_GT(greys(smooth), 0);
  EXPECT_EQ(greys(sharp), 0);
}

// ---- bands and limits

std::vector<std::uint8_t> busy_page() {
  // Mixes a hatch, a curve, text and a stretched picture, whose pixels depend on their place on
  // the page, so a wrong offset in a band would show.
  auto c = canvas(64, 48);
  c.select_object(c.create_brush({emf::BS_HATCHED, 0x0000FF, emf::HS_DIAGCROSS}));
  c.ellipse({3, 2, 60, 45});
  c.select_object(c.create_font(arial(-12)));
  c.ext_text_out({5, 20}, 0, std::nullopt, u"Bands");
  emf::Dib d;
  d.info = test::dib_header(2, 2, 24);
  // Two 24-bit pixels take 6 bytes and are padded to 8, so two rows make 16. Bytes run blue,
  // green, red: the first row is red and green, the second blue and black.
  d.bits = {0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0};
  c.stretch_dibits({40, 10, 20, 30}, {0, 0, 2, 2}, d);
  return c.finish();
}

TEST(RendererBands, BandsGiveTheSamePixelsAsTheWholePicture) {
  const auto bytes = busy_page();
  RenderOptions o;
  o.width = 64;
  o.height = 48;
  const TBitmap whole = render_metafile(bytes, o).picture;
  // At 12 bytes a pixel a row takes 768 bytes and seven rows 5376. The 48 rows then split into six
  // bands of seven and one of six, the seven bands expected below.
  o.memory_budget = 64 * 12 * 7;  // seven rows at a time
  TBitmap joined(64, 48);
  int bands = 0, next = 0;
  render_metafile_rows(bytes, o, [&](int first, const TBitmap& band) {
    // Bands must arrive from the top down, without gap or overlap.
    EXPECT_EQ(first, next);
    EXPECT_LE(band.Height(), 7);
    EXPECT_EQ(band.Width(), 64);
    joined.Draw(band, 0, first);
    next = first + band.Height();
    ++bands;
  });
  EXPECT_EQ(next, 48);
  EXPECT_EQ(bands, 7);
  EXPECT_TRUE(std::equal(whole.Pixels().begin(), whole.Pixels().end(), joined.Pixels().begin()));
}

TEST(RendererBands, TallPagesGoInBandsWithinTheBudget) {
  const auto bytes = busy_page();
  RenderOptions o;
  o.width = 100;
  o.height = 200000;
  o.memory_budget = std::size_t{4} << 20;
  // The whole picture would need 100 × 200000 × 12 = 240 million bytes against a budget of 4 MiB,
  // so only the banded call can succeed.
  EXPECT_THROW(render_metafile(bytes, o), OverLimit);
  std::size_t rows = 0, largest = 0;
  render_metafile_rows(bytes, o, [&](int, const TBitmap& band) {
    rows += static_cast<std::size_t>(band.Height());
    largest = std::max(largest, band.Pixels().size() * sizeof(TColor));
  });
  EXPECT_EQ(rows, 200000u);
  // A band's own pixels may take up to a third of the budget, which matches 12 bytes budgeted for
  // a 4-byte pixel.
  EXPECT_LE(largest * 3, o.memory_budget);
}

TEST(RendererBands, SizesWithoutPixelsOrTooWideAreRefused) {
  const auto bytes = busy_page();
  for (auto [w, h] : {std::pair{0, 10}, std::pair{10, 0}, std::pair{-5, 10}, std::pair{200000, 10}}) {
    RenderOptions o;
    o.width = w;
    o.height = h;
    EXPECT_THROW(render_metafile(bytes, o), OverLimit) << w << " x " << h;
    EXPECT_THROW(render_metafile_rows(bytes, o, [](int, const TBitmap&) {}), OverLimit) << w << " x " << h;
  }
  RenderOptions o;
  o.width = 1000;
  o.height = 10;
  o.memory_budget = 100;  // not even a row
  EXPECT_THROW(render_metafile_rows(bytes, o, [](int, const TBitmap&) {}), OverLimit);
}

TEST(RendererBands, BytesThatAreNoMetafileAreDamagedInput) {
  RenderOptions o;
  o.width = o.height = 10;
  // 200 bytes are long enough to hold a header, so this input is refused for its content, while
  // the empty one below has nothing to read.
  const std::vector<std::uint8_t> junk(200, 0x41);
  EXPECT_THROW(render_metafile(junk, o), DamagedInput);
  EXPECT_THROW(render_metafile({}, o), DamagedInput);
}

TEST(RendererBands, CutShortMetafileKeepsWhatCameBefore) {
  auto c = canvas(10, 10);
  c.select_object(c.create_brush({emf::BS_SOLID, 0x0000FF}));
  c.select_object(emf::NULL_PEN);
  c.polygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
  auto bytes = c.finish();
  bytes.resize(bytes.size() - 10);  // the end record cut
  RenderOptions o;
  o.width = o.height = 10;
  const RenderResult r = render_metafile(bytes, o);
  // A missing end is no exception: it shows only in playback.complete, and the polygon before it
  // is still drawn.
  EXPECT_FALSE(r.playback.complete);
  EXPECT_EQ(r.picture.Pixel(5, 5), TColor(0x0000FF));
}

TEST(RendererBands, BackgroundAndFrameStretchedOntoTheTarget) {
  auto c = canvas(10, 10);
  c.select_object(c.create_brush({emf::BS_SOLID, 0x0000FF}));
  c.select_object(emf::NULL_PEN);
  c.polygon({{5, 0}, {10, 0}, {10, 10}, {5, 10}});
  // The 10 × 10 frame is stretched 4 times across and 2 times down, so the polygon's left edge
  // moves from 5 to 20: column 19 is still background and column 20 the first red one.
  RenderOptions o;
  o.width = 40;
  o.height = 20;
  o.background = 0x00FF00;
  const TBitmap b = render_metafile(c.finish(), o).picture;
  EXPECT_EQ(b.Pixel(19, 10), TColor(0x00FF00));
  EXPECT_EQ(b.Pixel(20, 0), TColor(0x0000FF));
  EXPECT_EQ(b.Pixel(39, 19), TColor(0x0000FF));
}

}  // namespace
}  // namespace qp::mfp
