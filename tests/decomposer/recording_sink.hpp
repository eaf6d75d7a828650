/*
 * Turns each drawing call into one SinkCall and appends it to a list, so the list shows a page's
 * output in the order it was issued. One record type serves every kind of call: fields a call has
 * no use for keep their defaults, and the kind decides what shared fields such as flag and pen
 * mean. A test plays a page into the sink and then picks records by kind, or reads the list itself
 * when the order matters. The list is not emptied by a new page, so separate checks need separate
 * sinks.
 */
#pragma once
// A DrawingSink that keeps every call, for tests of the page decomposer.
#include <string>
#include <vector>

#include "decomposer/drawing_sink.hpp"

namespace qp::test {

// The overrides fill the first three fields by position in braces, so kind, nums and text must
// stay first and in this order.
struct SinkCall {
  std::string kind;                 // "clip", "font", "style", "text", "line", "rect", "polys", "figure", "bitmap"
  std::vector<double> nums;         // the numeric arguments in call order
  std::u16string text;              // text runs and face names
  std::vector<std::int32_t> xs, ys, counts, positions;
  // For a font, pen holds the background colour.
  std::uint32_t color = 0, pen = 0;
  bool flag = false;                // glyph indices / closed / alternate
  bool fill = false, clip = false;
  std::int32_t bit_count = 0;
  // Just the sizes of a picture's data are kept, so a test can check its layout but not its
  // pixels.
  std::size_t palette_size = 0, bits_size = 0;
};

class RecordingSink : public decomposer::DrawingSink {
 public:
  std::vector<SinkCall> calls;

  // Returns copies in call order, or an empty vector when there was no such call.
  std::vector<SinkCall> of(const std::string& kind) const {
    std::vector<SinkCall> out;
    for (const auto& c : calls)
      if (c.kind == kind) out.push_back(c);
    return out;
  }

  void start_page() override { calls.push_back({"page"}); }
  void set_clip_rect(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b) override {
    // The factor 1.0 makes each integer a double, since braces refuse a narrowing conversion. A
    // double holds every 32-bit value exactly, so tests may compare with ==.
    calls.push_back({"clip", {1.0 * l, 1.0 * t, 1.0 * r, 1.0 * b}});
  }
  void set_font(const std::u16string& face, std::uint8_t charset, std::uint32_t color,
                std::uint32_t back, std::int32_t height) override {
    // The height is nums[1], behind the character set.
    SinkCall c{"font", {1.0 * charset, 1.0 * height}, face};
    c.color = color;
    c.pen = back;
    calls.push_back(c);
  }
  void set_font_style(char b, char i, char u, std::int32_t angle) override {
    SinkCall c{"style", {1.0 * angle}};
    // Three characters in the fixed order b, i, u, so a font that is just bold reads "b" and two
    // blanks.
    c.text = {static_cast<char16_t>(b), static_cast<char16_t>(i), static_cast<char16_t>(u)};
    calls.push_back(c);
  }
  void text_out(std::int32_t x, std::int32_t y, const std::u16string& text,
                const std::vector<std::int32_t>& positions, bool glyphs) override {
    SinkCall c{"text", {1.0 * x, 1.0 * y}, text};
    c.positions = positions;
    c.flag = glyphs;
    calls.push_back(c);
  }
  void draw_line(double x1, double y1, double x2, double y2, std::uint32_t color, bool clip) override {
    SinkCall c{"line", {x1, y1, x2, y2}};
    c.color = color;
    c.clip = clip;
    calls.push_back(c);
  }
  void fill_rect(double l, double t, double r, double b, std::uint32_t color, bool clip) override {
    SinkCall c{"rect", {l, t, r, b}};
    c.color = color;
    c.clip = clip;
    calls.push_back(c);
  }
  void fill_poly_polygon(const std::vector<std::int32_t>& xs, const std::vector<std::int32_t>& ys,
                         const std::vector<std::int32_t>& counts, std::uint32_t fill,
                         std::uint32_t pen, bool alternate, bool clip) override {
    SinkCall c{"polys"};
    c.xs = xs;
    c.ys = ys;
    c.counts = counts;
    c.color = fill;
    c.pen = pen;
    c.flag = alternate;
    c.clip = clip;
    calls.push_back(c);
  }
  void draw_poly_figure(const std::vector<std::int32_t>& xs, const std::vector<std::int32_t>& ys,
                        const std::vector<std::int32_t>& counts, std::uint32_t color, bool closed,
                        bool fill, bool clip) override {
    SinkCall c{"figure"};
    c.xs = xs;
    c.ys = ys;
    c.counts = counts;
    c.color = color;
    c.flag = closed;
    c.fill = fill;
    c.clip = clip;
    calls.push_back(c);
  }
  void draw_bitmap(std::int32_t bit_count, std::int32_t width, std::int32_t height,
                   const std::vector<std::uint8_t>& bits, const std::vector<std::uint8_t>& palette,
                   std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b) override {
    // The picture's own size comes first, then the edges of its target.
    SinkCall c{"bitmap", {1.0 * width, 1.0 * height, 1.0 * l, 1.0 * t, 1.0 * r, 1.0 * b}};
    c.bit_count = bit_count;
    c.palette_size = palette.size();
    c.bits_size = bits.size();
    calls.push_back(c);
  }
};

}  // namespace qp::test
