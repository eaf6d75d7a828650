/*
 * Checks that rop3 combines pattern, source and destination bits by the operation's truth table,
 * and that the source and destination queries agree with it.
 */
#include "engine/metafile_rop.hpp"

#include <gtest/gtest.h>

namespace qp::mfp {
namespace {

struct RopCase {
  std::uint32_t rop;
  std::uint32_t expected;  // for P = 0xF0F0F0, S = 0xCCCCCC, D = 0xAAAAAA
};

TEST(MfpRop, EachOperationCombinesPixelsByItsTruthTable) {
  // The bits of F0, CC and AA cover all eight P, S, D combinations: kSrcAnd gives CC & AA = 88.
  // Results carry a top byte of FF.
  const RopCase cases[] = {
      {kSrcCopy, 0xCCCCCC},   {kSrcAnd, 0x888888},    {kSrcPaint, 0xEEEEEE},
      {kSrcInvert, 0x666666}, {kSrcErase, 0x444444},  {kNotSrcCopy, 0x333333},
      {kMergePaint, 0xBBBBBB}, {kPatCopy, 0xF0F0F0},  {kBlackness, 0x000000},
      {kWhiteness, 0xFFFFFF}, {kDstInvert, 0x555555}, {kMergeCopy, 0xC0C0C0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(rop3(c.rop, 0xF0F0F0, 0xCCCCCC, 0xAAAAAA), 0xFF000000 | c.expected) << std::hex << c.rop;
}

TEST(MfpRop, SourceAndDestinationUseFollowTheTable) {
  EXPECT_TRUE(rop_uses_source(kSrcCopy));
  EXPECT_FALSE(rop_uses_destination(kSrcCopy));
  EXPECT_FALSE(rop_uses_source(kPatCopy));
  EXPECT_TRUE(rop_uses_destination(kSrcAnd));
  EXPECT_FALSE(rop_uses_source(kWhiteness));
}

}  // namespace
}  // namespace qp::mfp
