#pragma once
// The strokes of PDF paths in the driver's calls, which draw only solid
// one-pixel lines and filled polygons: a dash pattern cut into the pieces it
// draws, and a wide stroke's outline (the width, caps, joins and miter
// limit of the graphics state, in its user space) as polygons for the
// winding fill. The figures are in device pixels, curves flattened.
#include <memory>
#include <vector>

class GfxState;

namespace qp::printer {

struct Pt {
  double x = 0, y = 0;
};

struct Figure {
  std::vector<Pt> points;
  bool closed = false;
};

// Adds the cubic curve from out.back() through the control points p1 and p2
// to p3, flattened to steps of about four pixels.
void append_curve(std::vector<Pt>& out, Pt p1, Pt p2, Pt p3);

// The linear part of a transform: (x, y) -> (a x + c y, b x + d y).
struct Linear {
  double a = 1, b = 0, c = 0, d = 1;
};

// The user space's linear part of the state's device-to-user transform;
// none when the CTM cannot be inverted.
bool device_to_user(const GfxState& state, Linear& out);

// The pieces of the figures that the dash pattern draws, as open figures.
// dashes (on, off, ...; an odd count repeats) and phase are lengths of the
// user space; to_user turns a device step into a user one. Each figure
// starts the pattern anew at the phase. A pattern that draws nothing
// sensible (empty, negative lengths, all zero, too fine for the figures)
// leaves the figures as they are.
std::vector<Figure> dash_pieces(const std::vector<Figure>& figures, const std::vector<double>& dashes, double phase,
                                const Linear& to_user);

// The outline of a wide stroke of the figures: polygons (device pixels)
// whose winding fill is the stroke. One per page: it holds poppler's
// rasteriser, whose stroker makes the outlines.
class StrokeOutliner {
 public:
  StrokeOutliner();
  ~StrokeOutliner();
  StrokeOutliner(const StrokeOutliner&) = delete;
  StrokeOutliner& operator=(const StrokeOutliner&) = delete;

  std::vector<Figure> outline(GfxState& state, const std::vector<Figure>& figures);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace qp::printer
