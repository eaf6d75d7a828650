#pragma once
// The region object of META_CREATEREGION: a bounding box and scans, each a
// band of rectangles that share a top and a bottom.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/metafile/wmf_records.hpp"

namespace qp::platform::wmf {

// The largest region object a record's 16-bit size field allows, in bytes.
inline constexpr std::size_t kMaxRegionBytes = 32767;

struct RegionRects {
  RectS bounds;
  std::vector<RectS> rects;  // the scans' rectangles; the bounds alone when the scans do not parse
};

// Decodes the parameters of META_CREATEREGION; nullopt when even the
// header and bounding box are missing.
std::optional<RegionRects> decode_region(std::span<const std::uint8_t> params);

// The parameters of META_CREATEREGION for rectangles given band by band
// from the top, left to right within a band (as regions keep them).
// Rectangles of the same top and bottom that follow each other form one
// scan, touching ones are joined, empty ones dropped. Throws WmfError
// (over a limit) for a region larger than the record's 16-bit size.
std::vector<std::uint8_t> encode_region(std::span<const RectS> rects);

}  // namespace qp::platform::wmf
