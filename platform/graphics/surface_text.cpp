// The drawing surface: glyphs of font files through cairo's FreeType faces.
// Faces are opened once per file, member and synthesis and kept for the
// process (a handful of font files).
#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>

#include <cmath>
#include <map>
#include <mutex>
#include <string>
#include <tuple>

#include "platform/graphics/surface_state.hpp"

namespace qp::platform::graphics {

namespace {

// The returned face belongs to the cache, so callers must not destroy it. Bold is baked into the
// face and is therefore part of the key; slant is left out because draw_glyphs() applies it
// through the font matrix. A face that fails to load is cached as null, so later calls return null
// without trying the file again.
cairo_font_face_t* face_of(const FontFile& font) {
  static std::mutex mutex;
  static std::map<std::tuple<std::string, int, bool>, cairo_font_face_t*> faces;
  std::lock_guard lock(mutex);
  const auto key = std::make_tuple(font.file.string(), font.index, font.embolden);
  if (auto it = faces.find(key); it != faces.end()) return it->second;
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return nullptr;
  FcPatternAddString(pattern, FC_FILE, reinterpret_cast<const FcChar8*>(font.file.c_str()));
  FcPatternAddInteger(pattern, FC_INDEX, font.index);
  if (font.embolden) FcPatternAddBool(pattern, FC_EMBOLDEN, FcTrue);
  cairo_font_face_t* face = cairo_ft_font_face_create_for_pattern(pattern);
  FcPatternDestroy(pattern);
  // On failure cairo hands back an error object rather than null, so only the status tells.
  if (cairo_font_face_status(face) != CAIRO_STATUS_SUCCESS) {
    cairo_font_face_destroy(face);
    face = nullptr;
  }
  faces.emplace(key, face);
  return face;
}

}  // namespace

void Surface::draw_glyphs(const FontFile& font, double em, double angle, double x_scale,
                          const std::vector<Glyph>& glyphs, std::uint32_t rgb) {
  // The negated comparisons also turn away NaN, which `em <= 0` would let through.
  if (glyphs.empty() || !(em > 0) || em > 1e5 || !std::isfinite(angle) || !(x_scale > 0) || x_scale > 100) return;
  cairo_font_face_t* face = face_of(font);
  if (!face) return;
  std::vector<cairo_glyph_t> run;
  run.reserve(glyphs.size());
  // A glyph with an unusable position is dropped alone; the rest of the run is still drawn.
  for (const auto& g : glyphs)
    if (std::isfinite(g.x) && std::isfinite(g.y) && std::fabs(g.x) < 1e7 && std::fabs(g.y) < 1e7)
      run.push_back({g.index, g.x, g.y});
  if (run.empty()) return;
  cairo_t* cr = s_->context();
  cairo_save(cr);
  cairo_set_font_face(cr, face);
  cairo_matrix_t m;
  // Cairo's y axis points down, so its positive angles turn clockwise; the sign is flipped to turn
  // counter-clockwise.
  cairo_matrix_init_rotate(&m, -angle);
  cairo_matrix_scale(&m, em * x_scale, em);
  if (font.slant) {
    cairo_matrix_t shear;
    cairo_matrix_init(&shear, 1, 0, -0.2, 1, 0, 0);
    // The shear comes first in the product, so it acts on the upright glyph before scaling and
    // turning. A point 0.5 em above the baseline has y = -0.5 and moves right by 0.1 em, 2 pixels
    // at em 20 and x_scale 1.
    cairo_matrix_multiply(&m, &shear, &m);
  }
  cairo_set_font_matrix(cr, &m);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, s_->antialias ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_set_font_options(cr, options);
  cairo_font_options_destroy(options);
  cairo_set_source_rgb(cr, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0);
  cairo_show_glyphs(cr, run.data(), static_cast<int>(run.size()));
  cairo_restore(cr);
}

}  // namespace qp::platform::graphics
