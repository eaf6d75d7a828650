/*
 * Translates between the parameter bytes of a region record and plain rectangles. Reading walks
 * the scans with a running byte offset and falls back to the bounding box as soon as one does not
 * fit. Writing first groups the rectangles into scans, then sizes and checks the whole object, and
 * last writes it, because the header in front holds totals over all scans.
 */
#include "platform/metafile/wmf_region.hpp"

#include <algorithm>

#include "platform/metafile/wmf_bytes.hpp"

namespace qp::platform::wmf {

namespace {

constexpr std::uint16_t kRegionObjectType = 6;
constexpr std::size_t kHeaderBytes = 22;  // up to and with the bounding box

struct Scan {
  std::int16_t top = 0, bottom = 0;
  std::vector<std::pair<std::int16_t, std::int16_t>> spans;
};

}  // namespace

std::optional<RegionRects> decode_region(std::span<const std::uint8_t> params) {
  ByteReader r(params);
  r.skip(10);  // nextInChain, ObjectType, ObjectCount, RegionSize
  const std::uint16_t scans = r.u16();
  r.skip(2);  // maxScan
  const std::int16_t l = r.i16(), t = r.i16(), rr = r.i16(), b = r.i16();
  if (!r.ok()) return std::nullopt;
  RegionRects out;
  out.bounds = {l, t, rr, b};
  // Reads a little-endian word at an absolute offset; nullopt past the end lets the scan loop
  // probe ahead without a bounds check of its own.
  auto u16_at = [&](std::size_t at) -> std::optional<std::uint16_t> {
    if (at + 2 > params.size()) return std::nullopt;
    return static_cast<std::uint16_t>(params[at] | (params[at + 1] << 8));
  };
  std::size_t pos = r.pos();
  bool ok = true;
  for (std::uint16_t s = 0; s < scans && ok; ++s) {
    auto count = u16_at(pos), top = u16_at(pos + 2), bottom = u16_at(pos + 4);
    if (!count || !top || !bottom) {
      ok = false;
      break;
    }
    // Count is the number of x coordinates; a few writers store the number
    // of pairs. The repeated count after the pairs tells which.
    std::size_t pairs = 0;
    // For one pair a count of 2 is found again at pos + 10; a writer that counts pairs stores 1
    // and has it at the same place. A match also proves that the pairs lie inside the data, so the
    // reads below may be dereferenced. A count of 0 gives an empty scan of 8 bytes.
    if (*count % 2 == 0 && u16_at(pos + 6 + *count * 2u) == count) pairs = *count / 2u;
    else if (u16_at(pos + 6 + *count * 4u) == count) pairs = *count;
    else {
      ok = false;
      break;
    }
    for (std::size_t i = 0; i < pairs; ++i) {
      auto x0 = u16_at(pos + 6 + i * 4), x1 = u16_at(pos + 8 + i * 4);
      out.rects.push_back({static_cast<std::int16_t>(*x0), static_cast<std::int16_t>(*top),
                           static_cast<std::int16_t>(*x1), static_cast<std::int16_t>(*bottom)});
    }
    pos += 6 + pairs * 4 + 2;
  }
  // One bad scan discards the rectangles of the good ones before it too, so the result is never a
  // partial region.
  if (!ok || out.rects.empty()) out.rects = {out.bounds};
  return out;
}

std::vector<std::uint8_t> encode_region(std::span<const RectS> rects) {
  std::vector<Scan> scans;
  for (const auto& rc : rects) {
    if (rc.right <= rc.left || rc.bottom <= rc.top) continue;
    if (scans.empty() || scans.back().top != rc.top || scans.back().bottom != rc.bottom)
      scans.push_back({rc.top, rc.bottom, {}});
    auto& spans = scans.back().spans;
    // Joins overlapping spans as well as touching ones: 0..10 and 10..20 become 0..20. This
    // compares with the last span alone, so it depends on the left-to-right order.
    if (!spans.empty() && spans.back().second >= rc.left)
      spans.back().second = std::max(spans.back().second, rc.right);
    else
      spans.emplace_back(rc.left, rc.right);
  }
  std::size_t bytes = kHeaderBytes, max_scan = 0;
  RectS box{0, 0, 0, 0};
  for (std::size_t i = 0; i < scans.size(); ++i) {
    const Scan& s = scans[i];
    // Eight bytes are the count, top, bottom and repeated count; a region of one rectangle takes
    // 22 + 8 + 4 = 34 bytes.
    bytes += 8 + 4 * s.spans.size();
    max_scan = std::max(max_scan, s.spans.size() * 2);
    const RectS r{s.spans.front().first, s.top, s.spans.back().second, s.bottom};
    box = i == 0 ? r
                 : RectS{std::min(box.left, r.left), std::min(box.top, r.top), std::max(box.right, r.right),
                         std::max(box.bottom, r.bottom)};
  }
  // Must come before the writing: within this limit the casts to 16 bits below lose nothing.
  if (bytes > kMaxRegionBytes || scans.size() > 0xFFFF)
    throw WmfError("META_CREATEREGION: a region of " + std::to_string(scans.size()) + " scans is larger than " +
                       std::to_string(kMaxRegionBytes) + " bytes",
                   ErrorKind::limit);
  ByteWriter w;
  w.u16(0);  // nextInChain
  w.u16(kRegionObjectType);
  w.u32(0);  // ObjectCount
  w.u16(static_cast<std::uint16_t>(bytes));
  w.u16(static_cast<std::uint16_t>(scans.size()));
  w.u16(static_cast<std::uint16_t>(max_scan));
  w.i16(box.left), w.i16(box.top), w.i16(box.right), w.i16(box.bottom);
  for (const auto& s : scans) {
    const auto count = static_cast<std::uint16_t>(s.spans.size() * 2);
    w.u16(count);
    w.i16(s.top);
    w.i16(s.bottom);
    for (const auto& [x0, x1] : s.spans) w.i16(x0), w.i16(x1);
    w.u16(count);
  }
  return std::move(w.data());
}

}  // namespace qp::platform::wmf
