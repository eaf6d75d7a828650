#pragma once
// PNG pictures read into pixels, for the DIBs that carry a PNG file
// (BI_PNG) in a metafile.
#include <cstdint>
#include <optional>
#include <span>

#include "platform/graphics/surface.hpp"

namespace qp::platform::graphics {

// The pixels of a PNG file, 0xAARRGGBB with straight (not premultiplied)
// alpha; nullopt for bytes that are no readable PNG or a picture of more
// than max_pixels.
std::optional<Image> read_png(std::span<const std::uint8_t> png, std::uint64_t max_pixels);

}  // namespace qp::platform::graphics
