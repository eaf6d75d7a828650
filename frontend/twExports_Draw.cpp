// The drawing entry points of a page: clip, font, style, text, lines,
// rectangles, polygons, bitmaps. Booleans and characters arrive in 32-bit
// slots of which only the low byte counts.
#include <cstdint>

#include "frontend/twDriverIntf_Internal.hpp"
#include "frontend/twExportsState.hpp"
#include "include/quillpress/driver.h"

using namespace qp::frontend::exports;

namespace {

// Masking comes before the test, so a slot of 0x00000100 is false although the whole value is not
// zero, while -1 is true.
bool low_bool(int32_t v) { return (static_cast<uint32_t>(v) & 0xFFu) != 0; }
uint8_t low_byte(int32_t v) { return static_cast<uint8_t>(static_cast<uint32_t>(v) & 0xFFu); }
// Going through low_byte drops the upper bytes first: 0x141 becomes 0x41, the character 'A'.
char low_char(int32_t v) { return static_cast<char>(low_byte(v)); }

// Runs f with the controller when there is one.
template <class F>
void with_controller(const char* entry, F&& f) noexcept {
  // This function is noexcept, so an exception that left it would end the process; both the lookup
  // of the state and the call of f therefore run inside contained.
  contained(entry, [&] {
    // Without a controller, before qp_create or after qp_destroy, the drawing call is dropped
    // silently.
    if (auto& c = state().Controller) f(*c);
  });
}

}  // namespace

extern "C" {

void qp_set_clip_rect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  with_controller("clip", [&](auto& c) { c.SetClipRect(left, top, right, bottom); });
}

void qp_set_font(const qp_wchar* face_name, int32_t charset, qp_colorref text_color,
                 qp_colorref back_color, int32_t height) {
  with_controller("font", [&](auto& c) {
    // The local string owns the converted name, so the pointer handed to SetFont is good only
    // while that call runs.
    const std::u16string face = qp::frontend::twWideText(face_name);
    c.SetFont(face.c_str(), low_byte(charset), text_color, back_color, height);
  });
}

void qp_set_font_style(int32_t bold, int32_t italic, int32_t underline, int32_t reserved,
                       int32_t angle) {
  with_controller("font style", [&](auto& c) {
    // Only the three style slots are narrowed. The angle needs its full width: 900 is 0x384 and
    // would turn into 132 if it were masked to a byte.
    c.SetFontStyle(low_char(bold), low_char(italic), low_char(underline), reserved, angle);
  });
}

void qp_text_out(int32_t x, int32_t y, int32_t reserved1, int32_t reserved2, const qp_wchar* text,
                 const int32_t* positions, int32_t reserved3, int32_t count,
                 int32_t glyph_indices) {
  with_controller("text", [&](auto& c) {
    // An empty or missing text ends here, before the controller sees it. Only text and count are
    // tested; positions goes on as it came, null included.
    if (!text || count <= 0) return;
    c.TextOut(x, y, reserved1, reserved2, text, positions, reserved3, count,
              low_bool(glyph_indices));
  });
}

void qp_draw_line(double x1, double y1, double x2, double y2, qp_colorref color, int32_t reserved,
                  int32_t clip) {
  with_controller("line", [&](auto& c) { c.DrawLine(x1, y1, x2, y2, color, reserved, low_bool(clip)); });
}

void qp_fill_rect(double left, double top, double right, double bottom, qp_colorref color,
                  int32_t reserved, int32_t clip) {
  with_controller("rectangle", [&](auto& c) {
    // Here the reserved slot is cut to its low byte, so 0x1FF arrives as 0xFF, whereas
    // qp_draw_line hands its reserved value on in full.
    c.FillRect(left, top, right, bottom, color, low_byte(reserved), low_bool(clip));
  });
}

void qp_fill_poly_polygon(const int32_t* xs, const int32_t* ys, const int32_t* counts,
                          int32_t total_points, int32_t polygon_count, qp_colorref fill_color,
                          qp_colorref pen_color, int32_t reserved1, int32_t reserved2,
                          int32_t alternate, int32_t reserved3, int32_t clip) {
  with_controller("polygons", [&](auto& c) {
    // All three arrays must be present, unlike in qp_draw_poly_figure, where an open figure may
    // come without counts.
    if (!xs || !ys || !counts || total_points <= 0 || polygon_count <= 0) return;
    c.FillPolyPolygon(xs, ys, counts, total_points, polygon_count, fill_color, pen_color,
                      reserved1, reserved2, low_bool(alternate), reserved3, low_bool(clip));
  });
}

void qp_draw_poly_figure(const int32_t* xs, const int32_t* ys, const int32_t* counts,
                         int32_t point_count, int32_t polygon_count, qp_colorref color,
                         int32_t reserved1, int32_t closed, int32_t reserved2, int32_t fill,
                         int32_t clip) {
  with_controller("polyline", [&](auto& c) {
    if (!xs || !ys || point_count <= 0) return;
    // Only a closed figure needs counts and a positive polygon_count. The low byte decides here
    // too, so closed = 0x100 is treated as open and passes with null counts.
    if (low_bool(closed) && (!counts || polygon_count <= 0)) return;
    c.DrawPolyFigure(xs, ys, counts, point_count, polygon_count, color, reserved1,
                     low_bool(closed), reserved2, low_byte(fill), low_bool(clip));
  });
}

void qp_draw_bitmap(int32_t bit_count, int32_t height, int32_t width, int32_t image_size,
                    const void* bits, const void* palette, int32_t left, int32_t top,
                    int32_t right, int32_t bottom, int32_t reserved) {
  with_controller("bitmap", [&](auto& c) {
    // Zero is the only height refused: -200 passes, while a width of -200 does not. A null palette
    // is passed on as it is.
    if (!bits || image_size <= 0 || width <= 0 || height == 0) return;
    c.DrawBitmap(bit_count, height, width, image_size, bits, palette, left, top, right, bottom,
                 reserved);
  });
}

}  // extern "C"
