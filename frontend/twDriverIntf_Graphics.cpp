// Lines, filled rectangles, filled poly-polygons, polylines and polygons.
// Counts from the driver are checked against each other before any point is
// read; an inconsistent call draws nothing.
#include <limits>

#include "frontend/twDriverIntf.hpp"
#include "frontend/twDriverIntf_Internal.hpp"
#include "platform/metafile/canvas.hpp"

namespace qp::frontend {

namespace emf = platform::emf;

namespace {

// Draws vector shapes onto the current page's canvas. Each method turns the driver's coordinates
// into integer points, saves the device context, sets a mapping, makes its pen and brush, draws,
// restores the context and only then deletes what it made. Nothing is drawn while graphics are off
// or FCanvas is empty, and a qp::Error from the canvas goes to ReportError instead of the caller.
// Lines and rectangles use the FResolution mapping of SetTextMapping, while polygons and polylines
// take their points from PolyPoint and map by FScreenPPI16.
constexpr std::uint32_t kNoColor = 0xFFFFFFFFu;
// More points than any page can sensibly hold mark a broken call.
constexpr std::int64_t kMaxPoints = 16 * 1024 * 1024;

// The polygons' point counts when they are consistent: every count positive,
// their sum at most total.
bool polygon_counts(const std::int32_t* counts, std::int32_t polygons, std::int32_t total,
                    std::vector<std::int32_t>& out) {
  // Every polygon needs at least one point, so 5 polygons with a total of 4 are refused before
  // counts is read. The array must hold as many entries as polygons says. On false, out may
  // already hold some counts, so the caller must not use it.
  if (!counts || polygons <= 0 || total <= 0 || total > kMaxPoints || polygons > total) return false;
  // Kept in 64 bits because a sum near the limit plus one count of up to 2147483647 would overflow
  // 32.
  std::int64_t sum = 0;
  for (std::int32_t k = 0; k < polygons; ++k) {
    if (counts[k] <= 0) return false;
    sum += counts[k];
    // With a total of 7, counts of 3 and 4 pass, while 3 and 5 stop here at 8. A smaller sum such
    // as 3 and 3 is accepted and leaves the last point unused.
    if (sum > total) return false;
    out.push_back(counts[k]);
  }
  return true;
}

}  // namespace

void TtwDriverIntf::DrawLine(double X1, double Y1, double X2, double Y2, std::uint32_t Color,
                             std::int32_t Reserved, bool Clip) {
  (void)Reserved;
  (void)Clip;  // the driver's lines are drawn unclipped
  if (!FGraphicsEnabled || !FCanvas) return;
  try {
    FCanvas->save_dc();
    SetTextMapping();
    // Width 0 is GDI's one-pixel pen, whatever the mapping. The mask drops the top byte, so
    // 0x02FF8040 becomes 0xFF8040.
    const std::uint32_t pen = FCanvas->create_pen(emf::LogPen{emf::PS_SOLID, 0, Color & 0xFFFFFF});
    FCanvas->select_object(pen);
    FCanvas->select_object(emf::NULL_BRUSH);
    // The ends are whole FResolution units: 2.5 becomes 2 and 3.5 becomes 4.
    FCanvas->move_to(emf::PointL{twRoundEven(X1), twRoundEven(Y1)});
    FCanvas->line_to(emf::PointL{twRoundEven(X2), twRoundEven(Y2)});
    // Restoring deselects the pen, which has to come before its deletion because GDI does not free
    // an object that is still selected.
    FCanvas->restore_dc(-1);
    FCanvas->delete_object(pen);
  } catch (const qp::Error& e) {
    ReportError(e.what());
  }
}

void TtwDriverIntf::FillRect(double Left, double Top, double Right, double Bottom,
                             std::uint32_t Color, std::uint8_t Reserved, bool Clip) {
  (void)Reserved;
  if (!FGraphicsEnabled || !FCanvas) return;
  try {
    // The clip must be set before the mapping changes: FClipRect is not in FResolution units, and
    // intersect_clip_rect reads its numbers in the mapping then in force.
    BeginClip(Clip);
    SetTextMapping();
    const std::uint32_t pen = FCanvas->create_pen(emf::LogPen{emf::PS_SOLID, 0, Color & 0xFFFFFF});
    const std::uint32_t brush = FCanvas->create_brush(emf::LogBrush{emf::BS_SOLID, Color & 0xFFFFFF, 0});
    FCanvas->select_object(pen);
    FCanvas->select_object(brush);
    // Each edge is rounded on its own, so rectangles that share an edge value still meet. Edges at
    // 10.2 and 10.4 both become 10, which leaves the fill no area and only the stroke to draw.
    const std::int32_t l = twRoundEven(Left), t = twRoundEven(Top), r = twRoundEven(Right),
                       b = twRoundEven(Bottom);
    FCanvas->begin_path();
    FCanvas->polygon({{l, t}, {r, t}, {r, b}, {l, b}});
    FCanvas->close_figure();
    FCanvas->end_path();
    FCanvas->stroke_and_fill_path();
    EndClip(Clip);
    FCanvas->delete_object(pen);
    FCanvas->delete_object(brush);
  } catch (const qp::Error& e) {
    ReportError(e.what());
  }
}

void TtwDriverIntf::FillPolyPolygon(const std::int32_t* Xs, const std::int32_t* Ys,
                                    const std::int32_t* Counts, std::int32_t TotalPoints,
                                    std::int32_t PolygonCount, std::uint32_t FillColor,
                                    std::uint32_t PenColor, std::int32_t Reserved1,
                                    std::int32_t Reserved2, bool Alternate,
                                    std::int32_t Reserved3, bool Clip) {
  (void)Reserved1;
  (void)Reserved2;
  (void)Reserved3;
  if (!FGraphicsEnabled || !FCanvas || !Xs || !Ys) return;
  std::vector<std::int32_t> counts;
  if (!polygon_counts(Counts, PolygonCount, TotalPoints, counts)) return;
  try {
    std::vector<std::vector<emf::PointL>> polys;
    // Runs on across all polygons: with counts 3 and 4 the second polygon starts at index 3. The
    // check above keeps it below TotalPoints.
    std::size_t at = 0;
    for (std::int32_t c : counts) {
      std::vector<emf::PointL> pts;
      for (std::int32_t i = 0; i < c; ++i, ++at) pts.push_back(PolyPoint(Xs[at], Ys[at]));
      polys.push_back(std::move(pts));
    }
    BeginClip(Clip);
    FCanvas->set_map_mode(emf::MM_ANISOTROPIC);
    FCanvas->set_window_ext(emf::SizeL{FScreenPPI16, FScreenPPI16});
    FCanvas->set_viewport_ext(emf::SizeL{FScreenPPI, FScreenPPI});
    // Compared before masking, so 0xFFFFFFFF means no outline while 0x00FFFFFF still gives a white
    // one.
    const bool outline = PenColor != kNoColor;
    std::uint32_t pen = 0;
    if (outline) {
      pen = FCanvas->create_pen(emf::LogPen{emf::PS_SOLID, 0, PenColor & 0xFFFFFF});
      FCanvas->select_object(pen);
    } else {
      FCanvas->select_object(emf::NULL_PEN);
    }
    const std::uint32_t brush =
        FCanvas->create_brush(emf::LogBrush{emf::BS_SOLID, FillColor & 0xFFFFFF, 0});
    FCanvas->select_object(brush);
    FCanvas->set_poly_fill_mode(Alternate ? emf::ALTERNATE : emf::WINDING);
    // All polygons share one path, so an inner one can cut a hole. ALTERNATE leaves a square
    // inside a square empty in either direction, WINDING only when the two run opposite ways.
    FCanvas->begin_path();
    FCanvas->poly_polygon(polys);
    FCanvas->close_figure();
    FCanvas->end_path();
    if (outline) FCanvas->stroke_and_fill_path();
    else FCanvas->fill_path();
    EndClip(Clip);
    // Zero means that the stock NULL_PEN was used and there is no pen to delete.
    if (pen) FCanvas->delete_object(pen);
    FCanvas->delete_object(brush);
  } catch (const qp::Error& e) {
    ReportError(e.what());
  }
}

// Closed chooses between two readings of the points: one open polyline through all PointCount of
// them, or separate polygons split by Counts. Both use the same colour for pen and brush.
void TtwDriverIntf::DrawPolyFigure(const std::int32_t* Xs, const std::int32_t* Ys,
                                   const std::int32_t* Counts, std::int32_t PointCount,
                                   std::int32_t PolygonCount, std::uint32_t Color,
                                   std::int32_t Reserved1, bool Closed, std::int32_t Reserved2,
                                   std::uint8_t Fill, bool Clip) {
  (void)Reserved1;
  (void)Reserved2;
  if (!FGraphicsEnabled || !FCanvas || !Xs || !Ys) return;
  if (PointCount <= 0 || PointCount > kMaxPoints) return;
  std::vector<std::int32_t> counts;
  // An open line never looks at Counts or PolygonCount, so they may be null or zero there.
  if (Closed && !polygon_counts(Counts, PolygonCount, PointCount, counts)) return;
  try {
    BeginClip(Clip);
    FCanvas->set_map_mode(emf::MM_ANISOTROPIC);
    FCanvas->set_window_ext(emf::SizeL{FScreenPPI16, FScreenPPI16});
    FCanvas->set_viewport_ext(emf::SizeL{FScreenPPI, FScreenPPI});
    const std::uint32_t color = Color & 0xFFFFFF;
    const std::uint32_t pen = FCanvas->create_pen(emf::LogPen{emf::PS_SOLID, 0, color});
    FCanvas->select_object(pen);
    std::uint32_t brush = 0;
    if (!Closed) {
      FCanvas->select_object(emf::NULL_BRUSH);
      std::vector<emf::PointL> pts;
      for (std::int32_t i = 0; i < PointCount; ++i) pts.push_back(PolyPoint(Xs[i], Ys[i]));
      FCanvas->polyline(pts);
    } else {
      brush = FCanvas->create_brush(emf::LogBrush{emf::BS_SOLID, color, 0});
      FCanvas->select_object(brush);
      std::size_t at = 0;
      for (std::int32_t c : counts) {
        std::vector<emf::PointL> pts;
        for (std::int32_t i = 0; i < c; ++i, ++at) pts.push_back(PolyPoint(Xs[at], Ys[at]));
        // A path for each polygon, unlike FillPolyPolygon, so overlapping polygons paint over each
        // other and cut no holes.
        FCanvas->begin_path();
        FCanvas->polygon(pts);
        FCanvas->close_figure();
        FCanvas->end_path();
        // Only the value 1 fills, and then without a stroke; any other value draws just the
        // outline.
        if (Fill == 1) FCanvas->fill_path();
        else FCanvas->stroke_path();
      }
    }
    EndClip(Clip);
    FCanvas->delete_object(pen);
    if (brush) FCanvas->delete_object(brush);
  } catch (const qp::Error& e) {
    ReportError(e.what());
  }
}

}  // namespace qp::frontend
