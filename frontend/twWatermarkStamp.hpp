#pragma once
// Stamping the watermark of a profile onto the pages a job renders.
//
// The stamp goes through the engine's own items, so that it becomes part
// of every format alike: real, searchable text in PDF and SVG, records of
// the page picture in the picture and metafile formats. Each item is
// placed by twPlaceStamp; a turned picture is turned here, once, into its
// upright box (the corners transparent), so every format draws the same
// pixels at the same place. The engine's tools (font, brush, pen, text
// angle and flag, image settings) are as before afterwards, so the page
// content drawn after an underlay looks as it does without one.
//
// Bad items never fail the job: a missing or unreadable picture, a picture
// without pixels or beyond the limits, a box without area, offsets that are
// not numbers are skipped or clamped, each with a warning in the log.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/twBitmap.hpp"
#include "engine/twCustomDocumentEngine.hpp"
#include "frontend/twWatermarkGeometry.hpp"
#include "profiles/twWatermarkManager.hpp"

namespace qp::frontend {

// Offsets are kept within this many pixels of the page: a stamp further
// out would show nothing anyway.
inline constexpr double kWatermarkMaxOffset = 100000;

// A watermark picture file as a bitmap (PNG, JPEG, BMP, the first page of a
// TIFF, the first frame of a GIF); nullopt with a reason for a file that is
// missing, unreadable, without pixels or over the limits (TBitmap's).
// Pixels that are fully transparent become transparent_key (the bitmap is
// marked transparent in it).
std::optional<TBitmap> twLoadWatermarkPicture(const std::string& path, std::string& why);

class TtwWatermarkStamper {
 public:
  // items: the watermark profile's items; range and page_list:
  // "wtmkPageRange" and "wtmkSelectPageRange"; overlay: "wtmkOverlay".
  TtwWatermarkStamper(std::vector<profiles::TtwWatermarkItem> items, std::int32_t range,
                      std::string_view page_list, bool overlay);

  bool Empty() const { return items_.empty(); }
  bool Overlay() const { return overlay_; }
  // Whether page n of a job of page_count pages gets the stamp.
  bool PageSelected(int page, int page_count) const;
  // Draws every item on the engine's current page.
  void Stamp(TtwCustomDocumentEngine& engine);

 private:
  void StampText(TtwCustomDocumentEngine& engine, const profiles::TtwWatermarkTextItem& item);
  void StampImage(TtwCustomDocumentEngine& engine, const profiles::TtwWatermarkImageItem& item);
  const TBitmap* Picture(const std::string& path);
  // The placement of r moved by the item's offsets (clamped, with warnings).
  TtwStampPlacement Place(TtwStampRequest& r, double x, double y, const std::string& name);
  void WarnOnce(const std::string& text);

  std::vector<profiles::TtwWatermarkItem> items_;
  std::int32_t range_ = 0;
  TtwWatermarkPageList pages_;
  bool overlay_ = false;
  std::map<std::string, std::optional<TBitmap>> pictures_;
  std::vector<std::string> warned_;
};

// The stamper a profile asks for: nullptr unless "WatermarkEnabled" is
// set, "WatermarkProfile" names a watermark profile of manager and that
// profile has items.
struct TtwWatermarkChoice {
  bool Enabled = false;
  std::string Profile;
  std::int32_t PageRange = 0;
  std::string PageList;
  bool Overlay = false;
};
std::unique_ptr<TtwWatermarkStamper> twMakeWatermarkStamper(const profiles::TtwWatermarkManager& manager,
                                                             const TtwWatermarkChoice& choice);

}  // namespace qp::frontend
