#include "engine/metafile_rop.hpp"

namespace qp::mfp {

bool rop_uses_source(std::uint32_t rop) {
  std::uint8_t t = rop3_index(rop);
  // The table is independent of S when swapping S's halves (bits xx00xx00 vs xx11xx11) changes nothing.
  return ((t >> 2) & 0x33) != (t & 0x33);
}

bool rop_uses_destination(std::uint32_t rop) {
  std::uint8_t t = rop3_index(rop);
  return ((t >> 1) & 0x55) != (t & 0x55);
}

std::uint32_t rop3(std::uint32_t rop, std::uint32_t pattern, std::uint32_t source,
                   std::uint32_t destination) {
  std::uint8_t t = rop3_index(rop);
  std::uint32_t result = 0;
  for (int i = 0; i < 8; ++i) {
    if (!((t >> i) & 1)) continue;
    std::uint32_t p = (i & 4) ? pattern : ~pattern;
    std::uint32_t s = (i & 2) ? source : ~source;
    std::uint32_t d = (i & 1) ? destination : ~destination;
    result |= p & s & d;
  }
  return (result & 0x00FFFFFF) | 0xFF000000;
}

std::uint32_t rop2(std::uint32_t mode, std::uint32_t pen, std::uint32_t destination) {
  if (mode < 1 || mode > 16) mode = 13;  // R2_COPYPEN
  // Bit (2·P + D) of mode - 1 is the result for pen bit P and destination bit D.
  const std::uint32_t t = mode - 1;
  std::uint32_t result = 0;
  for (int i = 0; i < 4; ++i) {
    if (!((t >> i) & 1)) continue;
    const std::uint32_t p = (i & 2) ? pen : ~pen;
    const std::uint32_t d = (i & 1) ? destination : ~destination;
    result |= p & d;
  }
  return (result & 0x00FFFFFF) | 0xFF000000;
}

}  // namespace qp::mfp
