#pragma once
// Ternary raster operations (ROP3) on 32-bit pixels, computed bit by bit as
// GDI does from the operation's truth table: P pattern, S source, D destination.
#include <cstdint>

namespace qp::mfp {

// Common raster operations (the full 32-bit codes).
inline constexpr std::uint32_t kSrcCopy = 0x00CC0020, kSrcPaint = 0x00EE0086,
    kSrcAnd = 0x008800C6, kSrcInvert = 0x00660046, kSrcErase = 0x00440328,
    kNotSrcCopy = 0x00330008, kNotSrcErase = 0x001100A6, kMergeCopy = 0x00C000CA,
    kMergePaint = 0x00BB0226, kPatCopy = 0x00F00021, kPatPaint = 0x00FB0A09,
    kPatInvert = 0x005A0049, kDstInvert = 0x00550009, kBlackness = 0x00000042,
    kWhiteness = 0x00FF0062;

// The operation's truth-table byte (bits 16..23 of the code).
constexpr std::uint8_t rop3_index(std::uint32_t rop) { return static_cast<std::uint8_t>(rop >> 16); }

// Whether the operation reads the source or the destination.
bool rop_uses_source(std::uint32_t rop);
bool rop_uses_destination(std::uint32_t rop);

// The result of the operation on one pixel; only the low 24 bits (colour) are
// combined, the top byte of the result is 0xFF.
std::uint32_t rop3(std::uint32_t rop, std::uint32_t pattern, std::uint32_t source,
                   std::uint32_t destination);

// The binary raster operation (mix mode, R2_BLACK 1 … R2_WHITE 16) of a pen
// or brush colour with a pixel, bit by bit; other modes give the pen's colour
// (R2_COPYPEN). Only the low 24 bits are combined, the top byte is 0xFF.
std::uint32_t rop2(std::uint32_t mode, std::uint32_t pen, std::uint32_t destination);

}  // namespace qp::mfp
