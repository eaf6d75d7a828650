#pragma once
// The cairo objects behind a Surface. Internal to the graphics module: its
// public header never includes cairo.
#include <cairo.h>

#include "platform/graphics/surface.hpp"

namespace qp::platform::graphics {

struct Surface::State {
  cairo_surface_t* target = nullptr;  // RGB24
  cairo_t* cr = nullptr;
  cairo_surface_t* layer = nullptr;   // ARGB32, while a mix is open
  cairo_t* layer_cr = nullptr;
  Clip clip;
  int width = 0, height = 0;
  bool antialias = true;

  State() = default;
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  ~State();
  void drop_layer();
  // Where drawing goes: the layer while a mix is open, else the target.
  cairo_t* context() const;
  // The surface with a margin around it: what lies beyond is cut off
  // figures before cairo sees them.
  Rect near_box(double margin) const {
    return {-margin, -margin, width + margin, height + margin};
  }
};

}  // namespace qp::platform::graphics
