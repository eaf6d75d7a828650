#pragma once
// Curves flattened into straight segments: Bézier splines, ellipses, arcs
// and rounded corners. Points are in any unit; `tolerance` is the largest
// distance between curve and segments, in that unit.
#include <vector>

#include "engine/metafile_transform.hpp"

namespace qp::mfp {

// The points after p0 of the cubic Bézier p0 p1 p2 p3 (p3 included).
void flatten_bezier(std::vector<MfpPoint>& out, MfpPoint p0, MfpPoint p1, MfpPoint p2, MfpPoint p3,
                    double tolerance);

// A closed ellipse inscribed in the box (first point not repeated).
std::vector<MfpPoint> ellipse_points(double left, double top, double right, double bottom,
                                   double tolerance);

// The arc of the ellipse in the box from the ray towards `start` to the ray
// towards `end`, counter-clockwise on a y-down page when counter_clockwise,
// else clockwise; both end points on the ellipse included. Equal rays give
// the full ellipse.
std::vector<MfpPoint> arc_points(double left, double top, double right, double bottom, MfpPoint start,
                               MfpPoint end, bool counter_clockwise, double tolerance);

// A rectangle with corners rounded by ellipses of corner_w by corner_h.
std::vector<MfpPoint> round_rect_points(double left, double top, double right, double bottom,
                                      double corner_w, double corner_h, double tolerance);

}  // namespace qp::mfp
