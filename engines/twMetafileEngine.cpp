/*
 * Writes each page's metafile out as an enhanced or a Windows metafile. An enhanced one at scale 1
 * is copied unchanged, and at other scales only its header is rewritten. A Windows one goes
 * through the converter, which applies the scales itself. DoEndPage builds the complete file in
 * memory before it opens the stream, so a failed conversion opens no output for that page.
 */
#include "engines/twMetafileEngine.hpp"

#include <cmath>
#include <string>

#include "engine/metafile_to_wmf.hpp"
#include "platform/error.hpp"
#include "platform/metafile/emf_reader.hpp"
#include "platform/metafile/emf_records.hpp"

namespace qp {

namespace emf = platform::emf;

namespace {

// Rounds halves away from zero (1001 × 1.5 = 1501.5 gives 1502). The clamp keeps the cast defined
// for huge products; the callers' finite factors rule out NaN.
std::int32_t Scaled(std::int32_t v, double f) {
  const double r = std::round(double(v) * f);
  return static_cast<std::int32_t>(std::clamp(r, -2147483647.0, 2147483647.0));
}

}  // namespace

std::vector<std::uint8_t> ScaleEnhancedMetafile(std::span<const std::uint8_t> bytes, double sx, double sy) {
  // NaN would pass the <= 0 tests, hence the separate isfinite tests.
  if (!std::isfinite(sx) || !std::isfinite(sy) || sx <= 0 || sy <= 0)
    throw OverLimit("the metafile scale must be a positive number (" + std::to_string(sx) + ", " +
                    std::to_string(sy) + ")");
  if (bytes.size() < 8) throw DamagedInput("no enhanced metafile header");
  // The second 32-bit word of a record is its size, stored low byte first. It is checked against
  // the data before subspan uses it, and an enhanced metafile header has at least 88 bytes.
  const std::uint32_t size = static_cast<std::uint32_t>(bytes[4]) | (static_cast<std::uint32_t>(bytes[5]) << 8) |
                             (static_cast<std::uint32_t>(bytes[6]) << 16) | (static_cast<std::uint32_t>(bytes[7]) << 24);
  if (size < 88 || size > bytes.size()) throw DamagedInput("no enhanced metafile header");
  const emf::Record record = emf::decode_record(bytes.subspan(0, size));
  const auto* h = std::get_if<emf::HeaderRecord>(&record);
  if (!h) throw DamagedInput("no enhanced metafile header");
  emf::HeaderRecord header = *h;
  // The records stay in the device's pixels; each pixel becomes sx by sy times as large.
  header.frame = {Scaled(header.frame.left, sx), Scaled(header.frame.top, sy), Scaled(header.frame.right, sx),
                  Scaled(header.frame.bottom, sy)};
  // Never below 1: 1 mm at scale 0.1 would round to 0 and leave the reference device without a
  // size.
  auto grow = [](std::int32_t v, double f) { return std::max<std::int32_t>(1, Scaled(v, f)); };
  header.millimeters = {grow(header.millimeters.x, sx), grow(header.millimeters.y, sy)};
  // Zero here means the header gives no micrometres; grow would turn that into a false size of 1.
  if (header.micrometers.x > 0 && header.micrometers.y > 0)
    header.micrometers = {grow(header.micrometers.x, sx), grow(header.micrometers.y, sy)};
  const std::vector<std::uint8_t> encoded = emf::encode_record(header);
  // The new header overwrites the old one in place, so a different length would damage or misalign
  // the records after it.
  if (encoded.size() != size) throw InternalError("the scaled metafile header changed its size");
  std::vector<std::uint8_t> out(bytes.begin(), bytes.end());
  std::copy(encoded.begin(), encoded.end(), out.begin());
  return out;
}

std::vector<std::uint8_t> TtwMetafileEngine::PageFile(std::span<const std::uint8_t> page_metafile) const {
  if (enhanced_) {
    if (ScaleX == 1.0 && ScaleY == 1.0) return {page_metafile.begin(), page_metafile.end()};
    return ScaleEnhancedMetafile(page_metafile, ScaleX, ScaleY);
  }
  if (!std::isfinite(ScaleX) || !std::isfinite(ScaleY) || ScaleX <= 0 || ScaleY <= 0)
    throw OverLimit("the metafile scale must be a positive number");
  mfp::EmfToWmfOptions options;
  options.placeable = true;
  options.units_per_inch = kWmfUnitsPerInch;
  options.scale_x = ScaleX;
  options.scale_y = ScaleY;
  return mfp::emf_to_wmf(page_metafile, options);
}

void TtwMetafileEngine::DoEndPage() {
  TtwCustomGraphicsEngine::DoEndPage();
  // Without a recorded page no stream is opened and no file is made.
  if (PageMetafile().empty()) return;
  (void)PictureOptions();  // the same limits as the pictures: a finite positive scale, 1..65535 pixels a side
  const std::vector<std::uint8_t> file = PageFile(PageMetafile());
  TtwStream& out = OpenPageStream(CurrentPage());
  out.WriteBuffer(file.data(), file.size());
}

}  // namespace qp
