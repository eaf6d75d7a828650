#pragma once
// Device-independent bitmaps for tests: a BITMAPINFOHEADER as the bytes a
// metafile record carries.
#include <cstdint>
#include <vector>

namespace qp::test {

// A 40-byte BITMAPINFOHEADER: the given width, height (negative: top-down),
// bit count, compression and colours used; one plane, every other field 0.
inline std::vector<std::uint8_t> dib_header(std::int32_t width, std::int32_t height,
                                            std::uint16_t bit_count, std::uint32_t compression = 0,
                                            std::uint32_t colors_used = 0) {
  std::vector<std::uint8_t> h(40, 0);
  auto put = [&h](std::size_t at, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) h[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  put(0, 40, 4);
  put(4, static_cast<std::uint32_t>(width), 4);
  put(8, static_cast<std::uint32_t>(height), 4);
  put(12, 1, 2);
  put(14, bit_count, 2);
  put(16, compression, 4);
  put(32, colors_used, 4);
  return h;
}

}  // namespace qp::test
