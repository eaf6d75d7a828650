// Text runs of a played page: the run's cell corner from the alignment, the
// positions of its characters, and the font it needs.
#include <algorithm>
#include <cmath>

#include "cli/print_player.hpp"
#include "platform/codepage/charsets.hpp"
#include "platform/codepage/codepage.hpp"

namespace qp::cli::print {

namespace {

// Proportions of a typical text face, in ems: without the font's own
// metrics, these place the cell's top from a baseline or bottom reference.
constexpr double kAscent = 0.905, kDescent = 0.212, kAverageAdvance = 0.5;
// Cell height to em height for fonts asked for by cell height.
constexpr double kEmPerCell = 0.87;

}  // namespace

// Sends the font in two groups, each compared with the key sent last: face, charset, colours and
// height through set_font, the style letters and angle through set_font_style. Turning bold on
// between two runs therefore costs one set_font_style call, and an unchanged font costs none.
void Player::sync_font(double em, std::int32_t angle) {
  const auto& f = dc_.font;
  FontKey key{f.face_name.empty() ? std::u16string(u"Arial") : f.face_name,
              f.char_set,
              dc_.text_color,
              dc_.bk_color,
              std::max<std::int32_t>(1, static_cast<std::int32_t>(std::lround(em))),
              f.weight >= 600 ? 'b' : ' ',
              f.italic ? 'i' : ' ',
              f.underline ? 'u' : ' ',
              angle};
  if (sent_font_ && *sent_font_ == key) return;
  if (!sent_font_ || sent_font_->face != key.face || sent_font_->charset != key.charset ||
      sent_font_->color != key.color || sent_font_->back != key.back || sent_font_->height != key.height)
    sink_.set_font(key.face, key.charset, key.color, key.back, key.height);
  if (!sent_font_ || sent_font_->bold != key.bold || sent_font_->italic != key.italic ||
      sent_font_->underline != key.underline || sent_font_->angle != key.angle)
    sink_.set_font_style(key.bold, key.italic, key.underline, key.angle);
  sent_font_ = key;
}

bool Player::text(const emf::TextRun& run, bool wide, std::uint32_t /*graphics_mode*/) {
  if (in_path_) return false;
  std::u16string chars = run.text;
  // A wide run that has text is used as it stands. Otherwise the ANSI bytes, if there are some,
  // are decoded with the code page of the font's charset, so the font must be selected before the
  // run is played.
  if (!wide || chars.empty()) {
    if (run.ansi.empty() && chars.empty()) return false;
    if (!run.ansi.empty()) {
      const unsigned cp = platform::codepage::charset_to_code_page(dc_.font.char_set);
      chars = platform::codepage::to_utf16(run.ansi, cp);
    }
  }
  if (chars.empty()) return false;
  const bool glyphs = wide && (run.options & emf::ETO_GLYPH_INDEX) != 0;

  const bool update_cp = (dc_.text_align & emf::TA_UPDATECP) != 0;
  const PointD ref = update_cp ? to_page(dc_.position.x, dc_.position.y) : to_page(run.reference);

  // The lower bound keeps the division by unit_x further down finite when the transform flattens x
  // to nothing.
  const double unit_x = std::max(std::abs(dc_.xf.unit_x()), 1e-9);
  double em = std::abs(dc_.xf.length(dc_.font.height));
  // A negative height is already an em height and stays as scaled; a positive one is a cell
  // height, so 100 page pixels become an em of 87. Height 0 at 600 dpi gives 100 pixels.
  if (dc_.font.height == 0) em = page_.dpi / 6.0;  // 12 points
  else if (dc_.font.height > 0) em *= kEmPerCell;

  // Advances along the baseline, page pixels.
  std::vector<double> advances;
  // With ETO_PDY the array holds x and y offsets in turn, so every second entry is an x advance.
  // An array too short for the text is ignored as a whole, and the width is then estimated from
  // the em.
  const bool pdy = (run.options & emf::ETO_PDY) != 0;
  const std::size_t step = pdy ? 2 : 1;
  if (run.dx.size() >= chars.size() * step) {
    for (std::size_t i = 0; i < chars.size(); ++i) advances.push_back(run.dx[i * step] * unit_x);
  }
  double width = 0;
  for (double a : advances) width += a;
  if (advances.empty()) width = kAverageAdvance * em * static_cast<double>(chars.size());

  // Escapement is in tenths of a degree and the integer division drops the tenths: 455 gives 45.
  // Page y grows downwards, hence the minus sign in uy.
  const std::int32_t angle = dc_.font.escapement / 10;
  const double rad = angle * 3.14159265358979323846 / 180;
  const double ux = std::cos(rad), uy = -std::sin(rad);  // along the baseline
  const double dx = std::sin(rad), dy = std::cos(rad);   // down the cell
  double along = 0, down = 0;
  const std::uint32_t h = dc_.text_align & 6, v = dc_.text_align & 24;
  if (h == emf::TA_CENTER) along = width / 2;
  else if (h == emf::TA_RIGHT) along = width;
  if (v == emf::TA_BASELINE) down = kAscent * em;
  else if (v == emf::TA_BOTTOM) down = (kAscent + kDescent) * em;
  // Steps back from the reference point to the cell's top-left corner along the turned axes. With
  // angle 0, TA_BASELINE and an em of 100, down is 90.5 and y is ref.y - 90.5.
  const double x = ref.x - along * ux - down * dx;
  const double y = ref.y - along * uy - down * dy;

  // width is in page pixels and the current position in logical units, hence the division. An
  // estimated width does not move the position.
  if (update_cp && !advances.empty()) dc_.position.x += width / unit_x * (h == emf::TA_RIGHT ? -1 : 1);

  sync_clip();
  if ((run.options & emf::ETO_OPAQUE) && !(run.options & emf::ETO_NO_RECT)) {
    const PointD a = to_page(run.rect.left, run.rect.top), b = to_page(run.rect.right, run.rect.bottom);
    if (a.x != b.x && a.y != b.y)
      sink_.fill_rect(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y),
                      dc_.bk_color, clipped());
  }
  sync_font(em, angle);

  std::vector<std::int32_t> positions;
  if (!advances.empty()) {
    positions.reserve(chars.size());
    double at = x;
    // The running sum stays unrounded, so rounding errors do not add up: advances of 10.4 from 0
    // give 0, 10, 21.
    for (double a : advances) {
      positions.push_back(static_cast<std::int32_t>(std::lround(at)));
      at += a;
    }
  }
  sink_.text_out(static_cast<std::int32_t>(std::lround(x)), static_cast<std::int32_t>(std::lround(y)), chars,
                 positions, glyphs);
  return true;
}

}  // namespace qp::cli::print
