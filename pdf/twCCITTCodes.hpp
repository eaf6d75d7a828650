#pragma once
// The code tables of ITU-T T.4 (run lengths) and T.6 (modes).
#include <cstdint>

namespace qp::ccitt {

struct Code {
  std::uint16_t bits;    // right-aligned
  std::uint8_t length;   // in bits
};

// Terminating codes for runs 0..63.
extern const Code kWhiteTerminating[64];
extern const Code kBlackTerminating[64];
// Make-up codes for 64, 128, … 1728 (index run / 64 - 1).
extern const Code kWhiteMakeUp[27];
extern const Code kBlackMakeUp[27];
// Extended make-up codes for 1792, 1856, … 2560, shared by both colours
// (index (run - 1792) / 64).
extern const Code kExtendedMakeUp[13];

inline constexpr Code kEndOfLine{0x001, 12};
inline constexpr Code kPass{0x1, 4};        // 0001
inline constexpr Code kHorizontal{0x1, 3};  // 001
// Vertical modes by a1 - b1 from -3 to 3: VL3 VL2 VL1 V0 VR1 VR2 VR3.
extern const Code kVertical[7];

}  // namespace qp::ccitt
