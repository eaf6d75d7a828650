// The record listing of Windows metafiles: one line per record with the main
// fields, placeable header first, ANSI text shown as UTF-8.
#include <gtest/gtest.h>

#include "platform/metafile/wmf_listing.hpp"
#include "platform/metafile/wmf_text.hpp"
#include "platform/metafile/wmf_writer.hpp"

namespace qp::platform::wmf {
namespace {

// Writes records with write_wmf and compares the lines that list_wmf gives for them, then checks
// the name lookup and text conversion helpers on their own. The placeable test fixes the offset,
// size and leading fields of every line, so a change in an encoded record's length shifts all
// later offsets.
TEST(WmfListing, PlaceableFileListsHeadersThenRecords) {
  std::vector<Body> in{
      PointRecord{Function::SetWindowExt, {2000, 1000}},
      ColorRecord{Function::SetTextColor, {0xFF, 0x80, 0x01, 0}},
      CreatePen{0, {2, 0}, {0, 0, 0xFF, 0}},
      CreateFont{LogFont{.height = -12, .weight = 400, .face_name = "Arial"}},
      ObjectRecord{Function::SelectObject, 1},
      PolyRecord{Function::Polygon, {{0, 0}, {5, 0}, {5, 5}}},
      TextOut{{10, 20}, "caf\xE9 \x80 \"q\""},
      ExtTextOut{{1, 2}, kEtoClipped, RectS{0, 0, 9, 9}, "ab", {4, 5}},
      DibBitBlt{0x00CC0020, 0, 0, 8, 8, 1, 1, std::vector<std::uint8_t>(40)},
  };
  auto bytes = write_wmf(in, {PlaceableOptions{{0, 0, 2000, 1000}, 1440}});
  auto l = metafile::list_wmf(bytes);
  ASSERT_FALSE(l.error) << *l.error;
  EXPECT_EQ(l.kind, metafile::FileKind::PlaceableWmf);
  ASSERT_EQ(l.records.size(), 2 + in.size() + 1);

  // Each offset is the previous one plus the previous size. META_TEXTOUT, for example, has 6 bytes
  // of size and function, 2 of length, 10 of text and 4 of position, so 160 + 22 = 182.
  struct Expect {
    std::uint64_t offset;
    const char* name;
    std::uint64_t size;
    const char* fields;
  } expected[] = {
      {0, "WMF_PLACEABLE", 22, "bounds=0,0,2000,1000 inch=1440 checksum=ok"},
      {22, "META_HEADER", 18, "type=memory version=0x0300 words="},
      {40, "META_SETWINDOWEXT", 10, "x=2000 y=1000"},
      {50, "META_SETTEXTCOLOR", 10, "color=#ff8001"},
      {60, "META_CREATEPENINDIRECT", 16, "obj=0 style=0 width=2 color=#0000ff"},
      {76, "META_CREATEFONTINDIRECT", 56, "obj=1 face=\"Arial\" height=-12 width=0 weight=400"},
      {132, "META_SELECTOBJECT", 8, "index=1"},
      {140, "META_POLYGON", 20, "points=3 pts=0,0;5,0;5,5"},
      {160, "META_TEXTOUT", 22, "x=10 y=20 text=\"caf\xC3\xA9 \xE2\x82\xAC \\\"q\\\"\""},
      {182, "META_EXTTEXTOUT", 28, "x=1 y=2 options=0x0004 rect=0,0,9,9 text=\"ab\" dx=2"},
      {210, "META_DIBBITBLT", 62, "rop=0x00CC0020 src=0,0 dest=1,1,8,8 dib=40"},
      {272, "META_EOF", 6, ""},
  };
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(expected[i].name);
    const auto& line = l.records[i];
    EXPECT_EQ(line.offset, expected[i].offset);
    EXPECT_EQ(line.name, expected[i].name);
    EXPECT_EQ(line.size, expected[i].size);
    // rfind with position 0 matches only at the start, so this is a prefix test. It lets the
    // META_HEADER entry stop at "words=" without fixing the totals.
    EXPECT_EQ(line.fields.rfind(expected[i].fields, 0), 0u) << line.fields;
  }
  EXPECT_EQ(l.records[2].type, 0x020Cu);
  EXPECT_EQ(l.records[0].type, kPlaceableKey);
}

TEST(WmfListing, PlainFileStartsWithTheHeaderLine) {
  std::vector<Body> in{SaveDC{}};
  auto l = metafile::list_wmf(write_wmf(in, {std::nullopt, kDiskMetafile, kVersion1}));
  ASSERT_FALSE(l.error);
  EXPECT_EQ(l.kind, metafile::FileKind::Wmf);
  ASSERT_EQ(l.records.size(), 3u);
  EXPECT_EQ(l.records[0].name, "META_HEADER");
  // The 15 words are 9 for the header, 3 for META_SAVEDC and 3 for META_EOF.
  EXPECT_EQ(l.records[0].fields, "type=disk version=0x0100 words=15 objects=0 maxrecord=3");
  EXPECT_EQ(l.records[1].name, "META_SAVEDC");
}

TEST(WmfNames, EveryKnownFunctionHasItsName) {
  struct {
    std::uint16_t fn;
    const char* name;
  } cases[] = {{0x0000, "META_EOF"},          {0x0A32, "META_EXTTEXTOUT"},
               {0x0F43, "META_STRETCHDIB"},   {0x06FF, "META_CREATEREGION"},
               {0x0149, "META_SETLAYOUT"},    {0x0B41, "META_DIBSTRETCHBLT"},
               {0x0626, "META_ESCAPE"},       {0x0436, "META_ANIMATEPALETTE"}};
  for (const auto& c : cases) EXPECT_EQ(function_name(c.fn), c.name);
  // An unknown function has an empty name; only function_label makes up a text from its number.
  EXPECT_TRUE(function_name(0x1234).empty());
  EXPECT_EQ(function_label(0x1234), "META_UNKNOWN_0x1234");
}

TEST(WmfText, Windows1252AndUtf16ToUtf8) {
  // 0x81 has no character in Windows-1252 and becomes U+FFFD, EF BF BD in UTF-8.
  EXPECT_EQ(ansi_to_utf8("A\x80\x9F\xFF\x81"), "A\xE2\x82\xAC\xC5\xB8\xC3\xBF\xEF\xBF\xBD");
  // D83D DE00 is a surrogate pair and gives one four-byte character. The lone DC00 becomes U+FFFD,
  // and the zero unit ends the text before the 'x'.
  const std::uint8_t utf16[] = {'H', 0, 0x3D, 0xD8, 0x00, 0xDE, 0x00, 0xDC, 0, 0, 'x', 0};
  EXPECT_EQ(utf16le_to_utf8(utf16), "H\xF0\x9F\x98\x80\xEF\xBF\xBD");
  EXPECT_EQ(quoted("a\"b\\c\n"), "\"a\\\"b\\\\c\\x0A\"");
}

}  // namespace
}  // namespace qp::platform::wmf
