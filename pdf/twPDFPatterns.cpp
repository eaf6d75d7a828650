/*
 * Looks hatch patterns up in one fixed table and assembles the text of tiling pattern dictionaries
 * and contents. A brush style leads to a name and the name to a content stream, while one
 * dictionary serves the six hatches. The background dictionary and its content are built
 * separately, so both need the same w and h.
 */
#include "pdf/twPDFPatterns.hpp"

#include <array>
#include <utility>

#include "pdf/twCustomPDFEngine.hpp"

namespace qp {

namespace {

struct Hatch {
  TBrushStyle style;
  std::string_view name;
  std::string_view content;
};

// Each path stays inside the 5 x 5 cell that BBox, XStep and YStep repeat, so its ends meet the
// neighbouring cells' lines. The content sets no colour, as PaintType 2 requires.
constexpr std::array<Hatch, 6> kHatches{{
    {TBrushStyle::bsHorizontal, "PH", "2 J 2 j 0.3 w 0 2.5 m 5 2.5 l S"},
    {TBrushStyle::bsVertical, "PV", "2 J 2 j 0.3 w 2.5 0 m 2.5 5 l S"},
    {TBrushStyle::bsFDiagonal, "PFD", "2 J 2 j 0.3 w 0 2.5 m 2.5 0 l 5 2.5 m 2.5 5 l S"},
    {TBrushStyle::bsBDiagonal, "PBD", "2 J 2 j 0.3 w 0 2.5 m 2.5 5 l 2.5 0 m 5 2.5 l S"},
    {TBrushStyle::bsCross, "PC", "2 J 2 j 0.3 w 0 2.5 m 5 2.5 l 2.5 0 m 2.5 5 l S"},
    {TBrushStyle::bsDiagCross, "PDC", "2 J 2 j 0.3 w 2.5 0 m 5 2.5 l 2.5 5 l 0 2.5 l s"},
}};

using E = TtwCustomPDFEngine;

}  // namespace

std::string_view HatchPatternName(TBrushStyle style) {
  for (const Hatch& h : kHatches)
    if (h.style == style) return h.name;
  return {};
}

std::string_view HatchPatternContent(std::string_view name) {
  for (const Hatch& h : kHatches)
    if (h.name == name) return h.content;
  return {};
}

std::string HatchPatternDictionary() {
  return "/Type /Pattern\r\n/Resources << /ProcSet [/PDF ] >>\r\n/PatternType 1\r\n"
         "/PaintType 2\r\n/TilingType 1\r\n/BBox [0 0 5 5]\r\n/XStep 5\r\n/YStep 5\r\n";
}

std::string BackgroundPatternDictionary(int imageObject, double w, double h, double x, double y) {
  return "/Type/Pattern/PatternType 1/PaintType 1/Resources << /ProcSet [/PDF /ImageC] "
         "/XObject << /Img0 " + E::Ref(imageObject) + " >> \r\n>>/TilingType 1/BBox [0 0 " +
         E::F(w) + " " + E::F(h) + "]/Matrix [1 0 0 1 " + E::F(x) + " " + E::F(y) + "]/XStep " +
         E::F(w) + "/YStep " + E::F(h) + "\r\n";
}

std::string BackgroundPatternContent(double w, double h) {
  // An image fills the unit square, so the matrix scales it to the cell.
  return "\r\nq\r\n" + E::F(w) + " 0 0 " + E::F(h) + " 0 0 cm\r\n/Img0 Do\r\nQ";
}

}  // namespace qp
