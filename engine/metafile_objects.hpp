#pragma once
// The GDI objects of a played metafile: pens, brushes, fonts and palettes as
// recorded (logical units), the object table keyed by the recorded index, and
// the stock objects.
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "engine/twTypes.hpp"
#include "platform/metafile/emf_types.hpp"

namespace qp::mfp {

struct MfpPen {
  TPen pen;               // colour and style; Width is set when the pen is used
  double width = 0;       // logical units; 0 is a cosmetic one-pixel pen
  bool cosmetic = true;   // drawn one pixel wide whatever the transform
  std::uint32_t style = 0;              // the recorded PS_ bits (end cap, join, dashes)
  std::vector<std::uint32_t> user_style;  // PS_USERSTYLE dash lengths, logical units
  bool operator==(const MfpPen&) const = default;
};

struct MfpBrush {
  TBrush brush;
  // A monochrome pattern (CREATEMONOBRUSH): its black pixels take the text
  // colour and its white ones the background colour when it is used.
  bool monochrome = false;
  bool operator==(const MfpBrush&) const = default;
};

struct MfpFont {
  platform::emf::LogFontW log;  // height in logical units
  bool operator==(const MfpFont&) const = default;
};

struct MfpPalette {
  int version = 0x300, count = 0;
  bool operator==(const MfpPalette&) const = default;
};

using MfpObject = std::variant<MfpPen, MfpBrush, MfpFont, MfpPalette>;

// The PS_* style code a recorded pen has for a pen style (what make_pen
// reads back).
std::uint32_t pen_style_code(TPenStyle style);

MfpPen make_pen(const platform::emf::LogPen& p);
MfpPen make_ext_pen(std::uint32_t style, std::uint32_t width, std::uint32_t brush_style,
                    platform::emf::ColorRef color, std::span<const std::uint32_t> user_style = {});
MfpBrush make_brush(const platform::emf::LogBrush& b);
// A pattern brush of a DIB: the picture, and its average colour for those
// who can only fill with a solid one. An unusable picture gives a solid
// black brush.
MfpBrush make_dib_brush(const platform::emf::Dib& dib);

// A pixel of a brush's pattern as drawn: a monochrome pattern's black is the
// text colour, its other pixels the background colour; other patterns keep
// their own colours.
TColor pattern_color(const MfpBrush& brush, TColor pixel, TColor text_color, TColor bk_color);
// The brush as drawn with those colours: a monochrome pattern recoloured,
// any other brush as it is.
TBrush brush_as_drawn(const MfpBrush& brush, TColor text_color, TColor bk_color);
// The font a device context starts with (and the stock fonts).
MfpFont default_font();

// The stock object of an index with the top bit set; nullopt for indices GDI
// has no stock object for.
std::optional<MfpObject> stock_object(std::uint32_t index);

class MfpObjectTable {
 public:
  // Indices the table accepts: 1..kMaxIndex (index 0 is reserved for the
  // metafile itself).
  static constexpr std::uint32_t kMaxIndex = 0xFFFF;

  // Stores an object under its index, replacing any object there; false for
  // an index the table refuses.
  bool put(std::uint32_t index, MfpObject object);
  bool remove(std::uint32_t index);
  const MfpObject* get(std::uint32_t index) const;
  std::size_t size() const { return objects_.size(); }

 private:
  std::map<std::uint32_t, MfpObject> objects_;
};

}  // namespace qp::mfp
