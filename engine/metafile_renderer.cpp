// The pixel renderer: the target's size and bands, the frame mapping, and
// the sink's dispatch of records and clips.
#include "engine/metafile_renderer.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/metafile_renderer_sink.hpp"
#include "platform/metafile/emf_reader.hpp"

namespace qp::mfp {

namespace emf = platform::emf;

namespace {

// Bytes held per target pixel while a band is drawn: the surface, a mix
// layer over it, and the band's bitmap.
constexpr std::size_t kBytesPerPixel = 12;
// The tallest band the surface takes.
constexpr int kMaxBandRows = 32767;

// Both entry points call this first, as later casts to size_t and a division by the width need
// positive sizes. Height has no upper limit here because bands can divide it.
void check_size(const RenderOptions& o) {
  if (o.width <= 0 || o.height <= 0)
    throw OverLimit("a picture of " + std::to_string(o.width) + " x " + std::to_string(o.height) +
                    " pixels has no pixels");
  if (o.width > std::min(TBitmap::kMaxSide, kMaxBandRows))
    throw OverLimit("a picture " + std::to_string(o.width) + " pixels wide is wider than the " +
                    std::to_string(std::min(TBitmap::kMaxSide, kMaxBandRows)) + " pixels allowed");
}

// Reads just the first record, which must be the header. When there is none, the enumerator's own
// message is passed on if it has one.
emf::HeaderRecord header_of(std::span<const std::uint8_t> bytes) {
  emf::Enumerator records(bytes, true);
  auto first = records.next();
  if (!first) {
    const auto& e = records.error();
    throw DamagedInput(e ? e->message : std::string("not an enhanced metafile"));
  }
  return std::get<emf::HeaderRecord>(first->record);
}

// Where the recording device's pixels land on the target: the picture frame
// (or, without one, the bounds) stretched onto the whole target.
MetafilePlayer::Options mapping(const emf::HeaderRecord& h, const RenderOptions& o) {
  // The frame is in hundredths of a millimetre, hence the factor 100. A device of 1920 pixels over
  // 480 mm gives 0.04 pixels a unit, so a frame 21000 units wide spans 840 pixels.
  const MfpDevice d = MetafilePlayer::device_of(h);
  const double px_x = d.width_px / (d.width_mm * 100), px_y = d.height_px / (d.height_mm * 100);
  double left = h.frame.left * px_x, top = h.frame.top * px_y;
  double w = (double(h.frame.right) - h.frame.left) * px_x, hh = (double(h.frame.bottom) - h.frame.top) * px_y;
  // Written as a negated test so that NaN, as from a device size of zero, also falls back to the
  // bounds.
  if (!(w > 0 && hh > 0 && std::isfinite(w) && std::isfinite(hh))) {
    left = h.bounds.left;
    top = h.bounds.top;
    // Bounds include their last pixel: 0 to 99 is 100 pixels. The conversion to double comes first
    // so that extreme coordinates cannot overflow the subtraction.
    w = double(h.bounds.right) - h.bounds.left + 1;
    hh = double(h.bounds.bottom) - h.bounds.top + 1;
  }
  // With no usable bounds either, device pixels map one to one onto the target.
  if (!(w > 0 && hh > 0)) {
    left = top = 0;
    w = o.width;
    hh = o.height;
  }
  MetafilePlayer::Options m;
  m.scale_x = o.width / w;
  m.scale_y = o.height / hh;
  // The offset is in target pixels, so left is scaled first: with left 100 and scale 2 it is -200,
  // which puts device pixel 100 at 0.
  m.offset_x = -left * m.scale_x;
  m.offset_y = -top * m.scale_y;
  return m;
}

// Plays the metafile onto rows first..first+rows of the target.
PlaybackResult play_band(std::span<const std::uint8_t> emf, const emf::HeaderRecord& header,
                         const RenderOptions& o, int first, int rows, TBitmap& out) {
  graphics::Surface surface(o.width, rows, o.antialias);
  surface.clear(surface_rgb(o.background & 0xFFFFFF));
  RendererSink sink(surface, first);
  MetafilePlayer player;
  MetafilePlayer::Options m = mapping(header, o);
  // Moves target row `first` to surface row 0. The sink is given the same number so that it can
  // get back to target rows, as brush patterns need.
  m.offset_y -= first;
  PlaybackResult result = player.play(emf, sink, m);
  out = TBitmap(o.width, rows);
  for (int y = 0; y < rows; ++y) {
    const auto in = surface.row(y);
    auto row = out.Row(y);
    // The conversion that made the background a surface colour is used again to go back, so
    // surface_rgb has to be its own inverse.
    for (std::size_t x = 0; x < row.size(); ++x) row[x] = surface_rgb(in[x] & 0xFFFFFF);
  }
  return result;
}

}  // namespace

RenderResult render_metafile(std::span<const std::uint8_t> emf, const RenderOptions& options) {
  check_size(options);
  // Widened before multiplying, since the product of two ints could overflow.
  const auto pixels = static_cast<std::size_t>(options.width) * static_cast<std::size_t>(options.height);
  // The budget is divided rather than the pixels multiplied, which cannot overflow. The default
  // 256 MiB allows 22369621 pixels at 12 bytes each.
  if (options.height > kMaxBandRows || pixels > TBitmap::kMaxPixels ||
      pixels > options.memory_budget / kBytesPerPixel)
    throw OverLimit("a picture of " + std::to_string(options.width) + " x " + std::to_string(options.height) +
                    " pixels is beyond one bitmap's limits or the memory budget; render it in bands");
  const emf::HeaderRecord header = header_of(emf);
  RenderResult result;
  result.playback = play_band(emf, header, options, 0, options.height, result.picture);
  return result;
}

PlaybackResult render_metafile_rows(std::span<const std::uint8_t> emf, const RenderOptions& options,
                                    const RenderBand& band) {
  check_size(options);
  const auto width = static_cast<std::size_t>(options.width);
  const std::size_t by_budget = options.memory_budget / kBytesPerPixel / width;
  if (by_budget < 1)
    throw OverLimit("a row of " + std::to_string(options.width) + " pixels does not fit the memory budget of " +
                    std::to_string(options.memory_budget) + " bytes");
  // The smallest limit wins. It is at most the height, so the casts back to int below lose
  // nothing.
  const std::size_t rows = std::min({by_budget, TBitmap::kMaxPixels / width, std::size_t(kMaxBandRows),
                                     static_cast<std::size_t>(options.height)});
  const emf::HeaderRecord header = header_of(emf);
  PlaybackResult first_result;
  for (int top = 0; top < options.height; top += static_cast<int>(rows)) {
    // The last band takes what is left: 2500 rows in bands of 1000 give 1000, 1000 and 500.
    const int n = std::min(static_cast<int>(rows), options.height - top);
    TBitmap picture;
    PlaybackResult r = play_band(emf, header, options, top, n, picture);
    if (top == 0) first_result = std::move(r);
    // The bitmap lives for this pass of the loop alone, so the callback must copy what it wants to
    // keep.
    band(top, picture);
  }
  return first_result;
}

// ---- the sink's dispatch

bool RendererSink::draw(MetafilePlayer& player, const emf::Record& record, std::uint32_t type) {
  // True means the record is dealt with, even if nothing was drawn; false passes an unknown type
  // back to the player.
  if (type == emf::EMR_GDICOMMENT) return true;
  if (shape(player, record, type) || region(player, record, type) || text(player, record, type) ||
      bitmap(player, record, type))
    return true;
  if (type == emf::EMR_GRADIENTFILL) return gradient(player, record);
  if (type == emf::EMR_EXTFLOODFILL) return flood_fill(player, record);
  if (type == emf::EMR_SETPIXELV) {
    const auto& s = std::get<emf::SetPixelRecord>(record);
    const MfpPoint p = player.to_page(s.point.x, s.point.y);
    // Converting a double outside the range of int is undefined, so far-off and non-finite points
    // are dropped before the casts.
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || std::fabs(p.x) > 1e7 || std::fabs(p.y) > 1e7) return true;
    surface_.set_pixel(static_cast<int>(std::floor(p.x + 0.5)), static_cast<int>(std::floor(p.y + 0.5)),
                       surface_rgb(s.color & 0xFFFFFF));
    return true;
  }
  return false;
}

void RendererSink::clip_changed(MetafilePlayer& player) { surface_.set_clip(clip_of(player.dc().clip)); }

void RendererSink::moved(MetafilePlayer&) { text_advance_ = 0; }

// The rectangles are set whenever there is a region, even one without rectangles. Paths stay
// separate, each with its own fill rule.
graphics::Clip RendererSink::clip_of(const MfpClip& clip) const {
  graphics::Clip out;
  if (clip.region()) {
    std::vector<graphics::Rect> rects;
    rects.reserve(clip.region()->rects().size());
    for (const auto& r : clip.region()->rects()) rects.push_back({r.left, r.top, r.right, r.bottom});
    out.rects = std::move(rects);
  }
  for (const auto& p : clip.paths()) {
    graphics::ClipPath path;
    path.rule = p.winding ? graphics::FillRule::winding : graphics::FillRule::alternate;
    for (const auto& f : p.figures) {
      graphics::Figure g;
      // A clip path bounds an area, so open figures are closed.
      g.closed = true;
      for (const auto& pt : f.points) g.points.push_back({pt.x, pt.y});
      path.figures.push_back(std::move(g));
    }
    out.paths.push_back(std::move(path));
  }
  return out;
}

}  // namespace qp::mfp
