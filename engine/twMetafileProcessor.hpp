#pragma once
// TtwMetafileProcessor: the document engine's sink of the metafile playback
// core. The core keeps the device-context state GDI would keep; the
// processor turns every drawing record, with that state, into items of the
// engine's current page. It never renders anything itself.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/metafile_player.hpp"
#include "engine/twItems.hpp"
#include "engine/metafile_dib.hpp"
#include "engine/metafile_region.hpp"
#include "engine/metafile_objects.hpp"
#include "engine/metafile_state.hpp"
#include "platform/fonts/reverse_cmap.hpp"
#include "platform/metafile/emf_records.hpp"

namespace qp::platform::fonts {
class Font;
}

namespace qp {

class TtwCustomDocumentEngine;

class TtwMetafileProcessor : private mfp::PlaybackSink {
 public:
  explicit TtwMetafileProcessor(TtwCustomDocumentEngine& engine);
  ~TtwMetafileProcessor();
  TtwMetafileProcessor(const TtwMetafileProcessor&) = delete;
  TtwMetafileProcessor& operator=(const TtwMetafileProcessor&) = delete;

  // Enables TA_UPDATECP text (set by the engine).
  bool CurrentPositionMode = true;
  // Page pixels per pixel of the recording device; 0 takes PPI / InputXRes
  // and PPI / InputYRes of the engine.
  double DeviceScaleX = 0, DeviceScaleY = 0;

  // Plays the bytes of an enhanced metafile with its page coordinates moved
  // by (x, y). A damaged record is skipped; damage to the file's framing
  // ends the play, and the items made before it stay. Returns false when the
  // metafile could not be read to its end (Error() says why).
  bool Play(std::span<const std::uint8_t> emf, double y, double x);

  const std::string& Error() const { return error_; }
  std::size_t RecordCount() const { return records_; }
  // Records read but not turned into anything (unsupported or refused), by type.
  const std::map<std::uint32_t, std::size_t>& SkippedRecords() const { return skipped_; }
  // The last play in full: unsupported and failed records apart, with the
  // reasons records were skipped.
  const mfp::PlaybackResult& LastResult() const { return result_; }

 private:
  using Record = platform::emf::Record;
  // The picture being built from the last blits (see twMetafileProcessor_Bitmaps.cpp).
  struct PendingImage {
    mfp::MfpRect dest;  // page rectangle, offset included
    mfp::MfpBitmap over_black, over_white;
    bool band = false;  // made of SETDIBITSTODEVICE bands
  };

  // ---- the sink (twMetafileProcessor.cpp)
  bool draw(mfp::MetafilePlayer& player, const Record& record, std::uint32_t type) override;
  bool path(mfp::MetafilePlayer& player, std::uint32_t type) override;
  void clip_changed(mfp::MetafilePlayer& player) override;
  void moved(mfp::MetafilePlayer& player) override;
  void finish(mfp::MetafilePlayer& player, bool complete) override;
  // The record being drawn made nothing.
  void Skip(std::uint32_t /*type*/) { made_nothing_ = true; }
  mfp::MfpPoint Page(double x, double y) const;  // logical -> page, offset added
  mfp::MfpPoint DevicePage(double x, double y) const;  // device units -> page, offset added
  TtwPoint Pt(double x, double y) const;
  TPen CurrentPen() const;
  void AddItem(std::unique_ptr<TtwDocumentItem> item);
  void AddText(std::unique_ptr<TtwTextItem> item);

  // ---- shapes and paths (twMetafileProcessor_Shapes.cpp)
  bool HandleShape(const Record& record, std::uint32_t type);
  void AddShape(std::uint8_t kind, std::vector<TtwPoint> points, bool fillable);
  // A shape the world transform turns: drawn as the polygons of its figures.
  void AddFigures(const mfp::MfpShape& shape, bool fill);
  void AddRegionFill(const platform::emf::Region& region, const TBrush& brush);
  std::vector<TtwPoint> Arc(double cx, double cy, double r, double start, double sweep) const;

  // ---- clipping (twMetafileProcessor_Clip.cpp)
  // Hands the whole clip of the state to the page (or the reset of it).
  void EmitClip();

  // ---- text (twMetafileProcessor_Text.cpp)
  bool HandleText(const Record& record, std::uint32_t type);
  void TextRun(const platform::emf::TextRun& run, bool wide, const platform::emf::RectL& bounds);
  std::u16string Characters(const platform::emf::TextRun& run, bool wide) const;
  std::shared_ptr<const platform::fonts::Font> PlatformFont(const TFont& font) const;
  TFont CurrentFont() const;
  bool FoldRule(const mfp::MfpRect& box);

  // ---- bitmaps (twMetafileProcessor_Bitmaps.cpp)
  bool HandleBitmap(const Record& record, std::uint32_t type);
  void Blit(const platform::emf::Dib& dib, std::int32_t xs, std::int32_t ys, std::int32_t cxs,
            std::int32_t cys, const mfp::MfpRect& dest, std::uint32_t rop,
            std::optional<std::uint32_t> transparent);
  void PatternBlit(const mfp::MfpRect& dest, std::uint32_t rop);
  void Bands(const platform::emf::SetDibitsRecord& r);
  void PlacePicture(const mfp::MfpBitmap& picture, const mfp::MfpRect& dest, std::uint32_t rop,
                    bool band);
  void FlushImage();

  TtwCustomDocumentEngine& engine_;
  bool text_on_ = true, images_on_ = true, shapes_on_ = true;
  mfp::MetafilePlayer player_;
  mfp::MfpDcState& dc_ = player_.dc();  // the state the core keeps
  // The selected brush as drawn now (a monochrome pattern in the text and
  // background colours).
  // The recoloured pattern is kept while brush and colours stay, so that
  // the shapes drawn with it share one pattern.
  TBrush DrawnBrush() const;
  struct DrawnBrushCache {
    std::shared_ptr<const TBitmap> source;
    TColor text = 0, bk = 0;
    TBrush drawn;
  };
  mutable DrawnBrushCache drawn_brush_;
  bool made_nothing_ = false;
  bool clip_sent_ = false;  // a clip of this play is on the page
  double text_advance_ = 0;  // accumulated advance of TA_UPDATECP text, page pixels
  int pending_rule_ = 0;     // records left in which a rule may belong to the last text
  TtwTextItem* last_text_ = nullptr;
  std::string comment_tag_;
  std::unique_ptr<PendingImage> pending_;
  // The page corners of the blit being played under a turning world
  // transform: the destination's top-left, top-right and bottom-left.
  struct Turned {
    mfp::MfpPoint origin, x_end, y_end;
  };
  std::optional<Turned> turned_;
  mutable platform::fonts::ReverseCmapCache cmaps_;
  std::size_t records_ = 0;
  std::map<std::uint32_t, std::size_t> skipped_;
  mfp::PlaybackResult result_;
  std::string error_;
};

}  // namespace qp
