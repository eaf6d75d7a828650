/*
 * Parses a PNG's leading chunks by hand for size and resolution, and leaves the pixel decoding to
 * cairo. The header pass runs first in both uses, so a picture with unacceptable dimensions is
 * turned away before cairo decodes anything. Cairo pulls the bytes through a callback over a
 * cursor in the caller's span, which must stay alive for the call. The decoded rows are then
 * copied out with alpha made straight.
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
  // `at` never passes the end, so this subtraction cannot wrap; a short read fails whole and
  // leaves the cursor in place.
  if (s->bytes.size() - s->at < length) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(data, s->bytes.data() + s->at, length);
  s->at += length;
  return CAIRO_STATUS_SUCCESS;
}

std::uint32_t be32(std::span<const std::uint8_t> b, std::size_t at) {
  return std::uint32_t(b[at]) << 24 | std::uint32_t(b[at + 1]) << 16 |
         std::uint32_t(b[at + 2]) << 8 | b[at + 3];
}

}  // namespace

std::optional<PngHeader> read_png_header(std::span<const std::uint8_t> png) {
  static const std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // 24 bytes cover the signature (8), the chunk's length and type (8), and the width and height
  // read at 16 and 20.
  if (png.size() < 24 || !std::equal(kSignature, kSignature + 8, png.begin()) ||
      std::memcmp(png.data() + 12, "IHDR", 4) != 0)
    return std::nullopt;
  PngHeader out;
  out.width = be32(png, 16);
  out.height = be32(png, 20);
  // Each chunk: length, type, data, CRC. pHYs comes before the first IDAT.
  for (std::size_t at = 8; png.size() - at >= 12;) {
    const std::uint32_t length = be32(png, at);
    // The loop condition leaves at least 12 bytes, so this cannot wrap, and `at` stays within the
    // data after each step: an IHDR of 13 bytes at 8 leads to 8 + 12 + 13 = 33.
    if (length > png.size() - at - 12) break;
    const auto is = [&](const char* type) {
      return std::memcmp(png.data() + at + 4, type, 4) == 0;
    };
    if (is("IDAT") || is("IEND")) break;
    if (is("pHYs") && length == 9 && png[at + 16] == 1) {
      out.x_per_metre = be32(png, at + 8);
      out.y_per_metre = be32(png, at + 12);
    }
    at += 12 + std::size_t{length};
  }
  return out;
}

std::optional<Image> read_png(std::span<const std::uint8_t> png, std::uint64_t max_pixels) {
  const auto header = read_png_header(png);
  if (!header) return std::nullopt;
  const std::uint64_t w = header->width, h = header->height;
  if (w == 0 || h == 0 || w > 32767 || h > 32767 || w * h > max_pixels) return std::nullopt;
  Source src{png, 0};
  cairo_surface_t* s = cairo_image_surface_create_from_png_stream(read_from, &src);
  std::optional<Image> out;
  // On failure cairo returns an error surface rather than null, so the destroy below serves both
  // outcomes.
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
          if (format != CAIRO_FORMAT_ARGB32) {
            px |= 0xFF000000;
          } else if (const std::uint32_t a = px >> 24; a && a < 255) {
            // cairo keeps alpha premultiplied; the picture's colours are straight.
            auto un = [&](int shift) { return std::min<std::uint32_t>(255, ((px >> shift) & 0xFF) * 255 / a) << shift; };
            // With alpha 128, a stored 64 becomes 64 * 255 / 128 = 127; alpha 0 never gets here,
            // which avoids dividing by zero.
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
