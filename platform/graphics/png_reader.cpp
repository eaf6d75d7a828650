/*
 * Decodes a PNG held in memory with cairo and returns its pixels with straight alpha. The size is
 * read from the header first, so a picture over the limits is refused before cairo allocates for
 * it. cairo then pulls the bytes through a callback that advances a position in the span, and the
 * decoded rows are converted pixel by pixel.
 */
#include "platform/graphics/png_reader.hpp"

#include <cairo.h>

#include <algorithm>
#include <cstring>

namespace qp::platform::graphics {

namespace {

struct Source {
  std::span<const std::uint8_t> bytes;
  std::size_t at = 0;
};

cairo_status_t read_from(void* closure, unsigned char* data, unsigned int length) {
  auto* s = static_cast<Source*>(closure);
  // A request is met in full or refused. The position never passes the end, so the subtraction
  // cannot wrap.
  if (s->bytes.size() - s->at < length) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(data, s->bytes.data() + s->at, length);
  s->at += length;
  return CAIRO_STATUS_SUCCESS;
}

// The picture's size from its IHDR chunk, before anything is decoded.
bool size_of(std::span<const std::uint8_t> png, std::uint64_t& w, std::uint64_t& h) {
  static const std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // 24 bytes hold the 8 of the signature, the chunk's length and type at 8 and 12, and the width
  // and height at 16 and 20.
  if (png.size() < 24 || !std::equal(kSignature, kSignature + 8, png.begin()) ||
      std::memcmp(png.data() + 12, "IHDR", 4) != 0)
    return false;
  auto be32 = [&](std::size_t at) {
    return std::uint64_t(png[at]) << 24 | std::uint64_t(png[at + 1]) << 16 | std::uint64_t(png[at + 2]) << 8 |
           png[at + 3];
  };
  w = be32(16);
  h = be32(20);
  return true;
}

}  // namespace

std::optional<Image> read_png(std::span<const std::uint8_t> png, std::uint64_t max_pixels) {
  std::uint64_t w = 0, h = 0;
  // Both sides are bounded before the product is taken, so it cannot overflow 64 bits.
  if (!size_of(png, w, h) || w == 0 || h == 0 || w > 32767 || h > 32767 || w * h > max_pixels) return std::nullopt;
  Source src{png, 0};
  cairo_surface_t* s = cairo_image_surface_create_from_png_stream(read_from, &src);
  std::optional<Image> out;
  if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
    cairo_surface_flush(s);
    const int width = cairo_image_surface_get_width(s), height = cairo_image_surface_get_height(s);
    const int stride = cairo_image_surface_get_stride(s);
    const cairo_format_t format = cairo_image_surface_get_format(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    if (data && width > 0 && height > 0) {
      Image img{width, height, {}};
      img.pixels.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
      for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 0; x < width; ++x) {
          std::uint32_t px = row[x];
          // RGB24 leaves the top byte undefined, so it is set to opaque here.
          if (format != CAIRO_FORMAT_ARGB32) {
            px |= 0xFF000000;
          } else if (const std::uint32_t a = px >> 24; a && a < 255) {
            // cairo keeps alpha premultiplied; the picture's colours are straight.
            auto un = [&](int shift) { return std::min<std::uint32_t>(255, ((px >> shift) & 0xFF) * 255 / a) << shift; };
            // At alpha 128 a stored 64 becomes 64 * 255 / 128 = 127. Alpha 0 never gets here, so
            // there is no division by zero.
            px = (a << 24) | un(16) | un(8) | un(0);
          }
          img.pixels.push_back(px);
        }
      }
      out = std::move(img);
    }
  }
  cairo_surface_destroy(s);
  return out;
}

}  // namespace qp::platform::graphics
