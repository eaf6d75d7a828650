#pragma once
// The clip of a PDF page beyond what the driver's clip rectangle carries:
// the shapes (paths that are not axis-parallel rectangles) the content
// stream has clipped to, kept through the graphics state's saves and
// restores, so what is drawn under them can be told apart: wholly inside
// (drawn as it is, under the clip's bounding rectangle), wholly outside
// (not drawn) or across an edge (drawn as a picture of the clipped area).
#include <optional>
#include <vector>

#include "decomposer/drawing_sink.hpp"
#include "printer/pdf_strokes.hpp"

namespace qp::printer {

struct Box {
  double left = 0, top = 0, right = 0, bottom = 0;
  bool empty() const { return !(right > left) || !(bottom > top); }
};

// The box of the figures' points; empty when they have none.
Box bounds(const std::vector<Figure>& figures);

// The box of a figure that is an axis-parallel rectangle (a fifth point
// that closes it aside), coordinates within `tolerance` counting as the
// same; none for any other figure.
std::optional<decomposer::DeviceBox> rectangle_of(const Figure& figure, double tolerance = 0);

class ClipShapes {
 public:
  enum class Cover { inside, outside, across };

  // A clip to the figures (device pixels) with the fill rule given; a
  // single axis-parallel rectangle is left to the clip rectangle.
  void add(std::vector<Figure> figures, bool even_odd);
  void save() { saved_.push_back(shapes_); }
  void restore() {
    if (saved_.empty()) return;
    shapes_ = std::move(saved_.back());
    saved_.pop_back();
  }
  void reset() {
    shapes_.clear();
    saved_.clear();
  }
  bool any() const { return !shapes_.empty(); }
  // Where an area lies against the shapes.
  Cover cover(const Box& area) const;

 private:
  struct Shape {
    std::vector<Figure> figures;
    bool even_odd = false;
    Box box;
  };
  std::vector<Shape> shapes_;
  std::vector<std::vector<Shape>> saved_;
};

}  // namespace qp::printer
