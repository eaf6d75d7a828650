#pragma once
// PNG pictures read into pixels: picture files, and the DIBs that carry a
// PNG file (BI_PNG) in a metafile.
#include <cstdint>
#include <optional>
#include <span>

#include "platform/graphics/surface.hpp"

namespace qp::platform::graphics {

// What the chunks before the pixel data say: the size (IHDR) and, when a
// pHYs chunk gives it in pixels per metre, the resolution.
struct PngHeader {
  std::uint32_t width = 0, height = 0;
  std::optional<std::uint32_t> x_per_metre, y_per_metre;
};

// nullopt when the bytes do not start with the PNG signature and an IHDR chunk.
std::optional<PngHeader> read_png_header(std::span<const std::uint8_t> png);

// The pixels of a PNG file, 0xAARRGGBB with straight (not premultiplied)
// alpha; nullopt for bytes that are no readable PNG or a picture of more
// than max_pixels.
std::optional<Image> read_png(std::span<const std::uint8_t> png, std::uint64_t max_pixels);

}  // namespace qp::platform::graphics
