/*
 * Writes a CMap as text: a fixed PostScript prologue, the glyph mappings in blocks, and a fixed
 * epilogue. Mappings are first collected as hex strings, because each block states its entry count
 * before its entries. The map's order carries through, so codes come out ascending and equal input
 * gives equal output.
 */
#include "pdf/twPDFToUnicode.hpp"

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/codepage/unicode.hpp"

namespace qp {

namespace {

constexpr std::size_t kEntriesPerBlock = 100;

// The mask keeps the result at four digits, which a two-byte code needs and which fits the buffer.
void Hex4(std::string& out, unsigned value) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%04X", value & 0xFFFFU);
  out += buf;
}

// UTF-16BE hex digits of the text; characters outside Unicode become U+FFFD.
std::string Utf16Hex(const std::u32string& text) {
  // A character beyond U+FFFF yields eight digits: U+1F600 becomes D83DDE00.
  std::string out;
  for (char16_t unit : platform::codepage::utf32_to_utf16(text)) Hex4(out, unit);
  return out;
}

void Line(std::string& out, std::string_view text) {
  out += text;
  out += "\r\n";
}

}  // namespace

std::string twToUnicodeCMap(const std::map<std::uint16_t, std::u32string>& glyph_text) {
  std::string out;
  Line(out, "%!PS-Adobe-3.0 Resource-CMap");
  Line(out, "%%DocumentNeededResources: ProcSet (CIDInit)");
  Line(out, "%%IncludeResource: ProcSet (CIDInit)");
  Line(out, "%%BeginResource: CMap (Adobe-Identity-UCS)");
  Line(out, "%%Title: (Adobe-Identity-UCS Adobe UCS 0)");
  Line(out, "%%EndComments");
  Line(out, "");
  Line(out, "/CIDInit /ProcSet findresource begin");
  Line(out, "12 dict begin");
  Line(out, "begincmap");
  Line(out, "/CIDSystemInfo 3 dict dup begin");
  Line(out, "/Registry (Adobe) def");
  Line(out, "/Ordering (UCS) def");
  Line(out, "/Supplement 0 def");
  Line(out, "end def");
  Line(out, "/CMapName /Adobe-Identity-UCS def");
  Line(out, "/CMapType 2 def");
  Line(out, "1 begincodespacerange");
  Line(out, "<0000> <FFFF>");
  Line(out, "endcodespacerange");

  // Glyphs without text are dropped before counting, so the counts match the lines written and no
  // empty destination appears.
  std::vector<std::pair<std::uint16_t, std::string>> entries;
  for (const auto& [glyph, text] : glyph_text)
    if (!text.empty()) entries.emplace_back(glyph, Utf16Hex(text));
  // 250 entries give blocks of 100, 100 and 50; with no entries the loop writes no block at all.
  for (std::size_t first = 0; first < entries.size(); first += kEntriesPerBlock) {
    const std::size_t last = std::min(entries.size(), first + kEntriesPerBlock);
    Line(out, std::to_string(last - first) + " beginbfchar");
    for (std::size_t i = first; i < last; ++i) {
      std::string line = "<";
      Hex4(line, entries[i].first);
      line += "> <" + entries[i].second + ">";
      Line(out, line);
    }
    Line(out, "endbfchar");
  }

  Line(out, "endcmap");
  Line(out, "CMapName currentdict /CMap defineresource pop");
  Line(out, "end");
  Line(out, "end");
  Line(out, "");
  Line(out, "%%EndResource");
  out += "%%EOF";
  return out;
}

}  // namespace qp
