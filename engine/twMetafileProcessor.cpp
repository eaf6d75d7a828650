/*
 * Turns the records of an enhanced metafile into drawing items on the engine's current page. Play
 * resets the state of one run and hands this object to the player, which calls back into draw for
 * records and into finish at the end. draw offers each record to the shape, text and bitmap
 * handlers, and finished items enter the engine's lists through AddItem and AddText. Record counts
 * and skipped types add up over several plays.
 */
#include "engine/twMetafileProcessor.hpp"

#include <algorithm>
#include <cmath>

#include "engine/twCustomDocumentEngine.hpp"

namespace qp {
namespace emf = platform::emf;
using mfp::MfpPoint;

TtwMetafileProcessor::TtwMetafileProcessor(TtwCustomDocumentEngine& engine) : engine_(engine) {
  // Fixed at creation: changing ItemsToRender during a play has no effect.
  text_on_ = engine.HasCapability(capText) && (engine.ItemsToRender & irText);
  images_on_ = engine.HasCapability(capImages) && (engine.ItemsToRender & irImage);
  shapes_on_ = engine.HasCapability(capShapes) && (engine.ItemsToRender & irShape);
}

TtwMetafileProcessor::~TtwMetafileProcessor() = default;

bool TtwMetafileProcessor::Play(std::span<const std::uint8_t> bytes, double y, double x) {
  error_.clear();
  mfp::MetafilePlayer::Options options;
  options.offset_x = x;
  options.offset_y = y;
  // An explicit device scale wins; otherwise it comes from the engine's input resolution, so 600
  // gives 96 / 600 = 0.16 at 96 pixels per inch, and an unset resolution gives 1.
  options.scale_x = DeviceScaleX > 0 ? DeviceScaleX
                                     : double(kScreenPPI) / (engine_.InputXRes > 0 ? engine_.InputXRes : kScreenPPI);
  options.scale_y = DeviceScaleY > 0 ? DeviceScaleY
                                     : double(kScreenPPI) / (engine_.InputYRes > 0 ? engine_.InputYRes : kScreenPPI);
  text_advance_ = 0;
  pending_rule_ = 0;
  // Points to an item owned by the engine's lists, so it must not survive from an earlier play.
  last_text_ = nullptr;
  clip_sent_ = false;
  result_ = player_.play(bytes, *this, options);
  records_ += result_.records;
  for (const auto& [type, n] : result_.unsupported) skipped_[type] += n;
  for (const auto& [type, n] : result_.failed) skipped_[type] += n;
  if (result_.fatal) {
    error_ = result_.records == 0 ? "not an enhanced metafile" : result_.fatal->message;
    return false;
  }
  return true;
}

bool TtwMetafileProcessor::draw(mfp::MetafilePlayer&, const Record& r, std::uint32_t type) {
  made_nothing_ = false;
  // Counts down on every record that arrives here, comments included, so a pending rule expires
  // after a few records.
  if (pending_rule_ > 0) --pending_rule_;
  if (type == emf::EMR_GDICOMMENT) {
    const auto& data = std::get<emf::CommentRecord>(r).data;
    comment_tag_.clear();
    // Keeps the leading letters and digits, at most 64: data starting with "EMF+" leaves "EMF".
    for (auto c : data) {
      if (!std::isalnum(c) || comment_tag_.size() >= 64) break;
      comment_tag_.push_back(static_cast<char>(c));
    }
    return true;
  }
  // The first handler to accept the record ends the search. A record accepted without any output,
  // flagged by made_nothing_, is still reported as not drawn.
  if (HandleShape(r, type) || HandleText(r, type) || HandleBitmap(r, type)) return !made_nothing_;
  return false;
}

void TtwMetafileProcessor::moved(mfp::MetafilePlayer&) { text_advance_ = 0; }

void TtwMetafileProcessor::finish(mfp::MetafilePlayer&, bool complete) {
  FlushImage();
  // Close what the metafile left open so the page stays balanced.
  if (clip_sent_) {
    dc_.clip.reset();
    EmitClip();
  }
  // The end marker is added only for a complete play, after the clip has been reset.
  if (complete) {
    auto eof = std::make_unique<TtwEOFItem>();
    eof->Value = 1;
    AddItem(std::move(eof));
  }
}

MfpPoint TtwMetafileProcessor::Page(double x, double y) const { return player_.to_page(x, y); }

MfpPoint TtwMetafileProcessor::DevicePage(double x, double y) const { return player_.device_to_page(x, y); }

TtwPoint TtwMetafileProcessor::Pt(double x, double y) const {
  MfpPoint p = Page(x, y);
  return {p.x, p.y};
}

TPen TtwMetafileProcessor::CurrentPen() const {
  TPen p = dc_.pen.pen;
  if (dc_.pen.cosmetic) {
    p.Width = 1;
  } else {
    double w = dc_.transform.length(dc_.pen.width);
    // Clamped before rounding so the result fits 32 bits: a width of 0.3 becomes 1, and a width
    // that is not finite also gives 1.
    p.Width = std::isfinite(w) ? static_cast<std::int32_t>(std::lround(std::clamp(w, 1.0, 1e6))) : 1;
  }
  return p;
}

void TtwMetafileProcessor::AddItem(std::unique_ptr<TtwDocumentItem> item) {
  // Flushed first, so that an image still held back lands before this item and the drawing order
  // is kept.
  FlushImage();
  engine_.CurrentItems().push_back(std::move(item));
}

void TtwMetafileProcessor::AddText(std::unique_ptr<TtwTextItem> item) {
  FlushImage();
  // Taken before the move; the item's address does not change when the list takes ownership.
  last_text_ = item.get();
  auto& list = engine_.TextSorting ? engine_.CurrentTextList() : engine_.CurrentItems();
  list.push_back(std::move(item));
}

TBrush TtwMetafileProcessor::DrawnBrush() const {
  const mfp::MfpBrush& b = dc_.brush;
  if (!b.monochrome || !b.brush.Bitmap) return b.brush;
  auto& c = drawn_brush_;
  // The coloured brush is kept until the bitmap, text colour, background colour, brush colour or
  // style differs, so repeated shapes do not rebuild it.
  if (c.source != b.brush.Bitmap || c.text != dc_.text_color || c.bk != dc_.bk_color ||
      c.drawn.Color != b.brush.Color || c.drawn.Style != b.brush.Style) {
    c.source = b.brush.Bitmap;
    c.text = dc_.text_color;
    c.bk = dc_.bk_color;
    c.drawn = mfp::brush_as_drawn(b, dc_.text_color, dc_.bk_color);
  }
  return c.drawn;
}

}  // namespace qp
