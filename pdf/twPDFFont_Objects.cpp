// The PDF objects of a font resource: simple TrueType or Type 1 font with
// its descriptor, composite Type 0 font with CID font, descriptor and
// ToUnicode map, and the embedded font programs.
#include <map>
#include <string>

#include "pdf/twPDFFont.hpp"
#include "pdf/twHexDigits.hpp"
#include "pdf/twPDFFontName.hpp"
#include "pdf/twPDFStandardFonts.hpp"
#include "pdf/twPDFSubsetTag.hpp"
#include "pdf/twPDFToUnicode.hpp"
#include "pdf/twPDFTrueTypeSubset.hpp"
#include "platform/codepage/codepage.hpp"
#include "platform/fonts/font_face.hpp"

namespace qp {

namespace {

std::string Ref(int number) { return std::to_string(number) + " 0 R"; }

// Writes the bytes as a PDF hex string. Encrypted bytes can include parentheses and backslashes,
// which a literal string would have to escape.
std::string HexString(std::string_view bytes) {
  std::string out = "<";
  for (char c : bytes) AppendHexByte(out, static_cast<std::uint8_t>(c));
  return out + ">";
}

}  // namespace

// Maps the codes in simple_codes_ to glyph indices through font_. The set comes back empty when
// font_ or program_ is missing, so callers need no check of their own.
std::set<std::uint16_t> TtwPDFFont::SimpleGlyphs() const {
  std::set<std::uint16_t> glyphs;
  if (!font_ || !program_) return glyphs;
  for (std::uint8_t code : simple_codes_) {
    char32_t c = code;
    // Codes of a non-symbolic font are Windows-1252 bytes and have to become Unicode before the
    // glyph lookup: code 0x80 is looked up as U+20AC. A symbolic font's code goes to glyph_index
    // unchanged.
    if (!symbolic_) {
      const std::u32string u =
          platform::codepage::decode(std::string(1, static_cast<char>(code)), 1252);
      if (u.empty()) continue;
      c = u[0];
    }
    glyphs.insert(font_->glyph_index(c));
  }
  return glyphs;
}

// Collects glyphs from the simple codes, the composite text and the bare glyphs without asking
// which variants are in use; SubsetGlyphs() is the one that asks.
std::set<std::uint16_t> TtwPDFFont::UsedGlyphs() const {
  std::set<std::uint16_t> glyphs = SimpleGlyphs();
  for (const auto& entry : composite_text_) glyphs.insert(entry.first);
  glyphs.insert(bare_glyphs_.begin(), bare_glyphs_.end());
  return glyphs;
}

// The glyphs of the subset program: the composite variant's, plus the simple
// variant's when the simple font shares that subset.
std::set<std::uint16_t> TtwPDFFont::SubsetGlyphs() const {
  std::set<std::uint16_t> glyphs;
  // Both conditions can hold at once. The result is then the union, because a single subset
  // program has to serve both fonts.
  if (IsUsed(TtwPDFFontVariant::fvComposite)) {
    for (const auto& entry : composite_text_) glyphs.insert(entry.first);
    glyphs.insert(bare_glyphs_.begin(), bare_glyphs_.end());
  }
  if (SimpleSubset()) {
    const auto simple = SimpleGlyphs();
    glyphs.insert(simple.begin(), simple.end());
  }
  return glyphs;
}

// An empty result means that no tag applies: there are no TrueType outlines, or no variant uses a
// subset. TaggedName() then leaves the name plain.
std::string TtwPDFFont::SubsetTag() const {
  if (!program_ || !program_->HasTrueTypeOutlines()) return {};
  const bool composite = IsUsed(TtwPDFFontVariant::fvComposite);
  if (!composite && !SimpleSubset()) return {};
  std::set<std::uint16_t> glyphs;
  try {
    glyphs = twGlyphClosure(*program_, SubsetGlyphs());
  } catch (const EPDFFontError&) {
    // Damaged glyph data stops the closure, so the tag is made from the requested glyphs alone.
    // Naming the font therefore does not fail on such a program.
    glyphs = SubsetGlyphs();
  }
  return twSubsetTag(twPDFTrueTypeFontName(desc_.FaceName, desc_.Bold, desc_.Italic), glyphs);
}

std::optional<std::vector<std::uint8_t>> TtwPDFFont::WholeFontProgram() const {
  if (!program_) return std::nullopt;
  const auto data = program_->Data();
  return std::vector<std::uint8_t>(data.begin(), data.end());
}

// Falls back to the whole program when subsetting raises EPDFFontError, yields nothing or saves no
// bytes. The check for outlines stands outside the try block, so its error does reach the caller.
std::vector<std::uint8_t> TtwPDFFont::SubsetFontProgram() const {
  if (!program_ || !program_->HasTrueTypeOutlines())
    throw EPDFFontError("Font program has no TrueType outlines (glyf table)");
  const auto whole = program_->Data();
  try {
    TtwTrueTypeSubset subset = twSubsetTrueType(*program_, SubsetGlyphs());
    // The explicit move is needed because Data is a member of a local object, which a return
    // statement would otherwise copy.
    if (!subset.Data.empty() && subset.Data.size() < whole.size()) return std::move(subset.Data);
  } catch (const EPDFFontError&) {
    // damaged glyph data: embed the program as it is
  }
  return std::vector<std::uint8_t>(whole.begin(), whole.end());
}

std::string TtwPDFFont::TaggedName(const std::string& name, bool tagged) const {
  const std::string escaped = twPDFEscapeName(name);
  if (!tagged) return escaped;
  const std::string tag = SubsetTag();
  return tag.empty() ? escaped : tag + "+" + escaped;
}

// WriteObjects() announces /FirstChar 32/LastChar 255 for this array, so info_.Widths has to hold
// 224 entries, starting with the width of code 32.
std::string TtwPDFFont::WidthsArray() const {
  std::string out = "[";
  for (std::size_t i = 0; i < info_.Widths.size(); ++i) {
    if (i) out += ' ';
    out += std::to_string(info_.Widths[i]);
  }
  return out + "]";
}

// Runs of consecutive used codes with equal advances: "first last width ".
std::string TtwPDFFont::CIDWidths() const {
  // The map sorts by character code, which the run search below depends on. program_ must be set
  // here, as it is used without a check.
  std::map<std::uint16_t, std::int32_t> widths;
  for (const auto& entry : composite_text_) widths[CodeOf(entry.first)] = program_->Advance1000(entry.first);
  for (const std::uint16_t g : bare_glyphs_) widths[CodeOf(g)] = program_->Advance1000(g);
  std::string out = "[";
  auto it = widths.begin();
  while (it != widths.end()) {
    const std::uint16_t first = it->first;
    const std::int32_t width = it->second;
    std::uint16_t last = first;
    auto next = std::next(it);
    // A run ends at a gap in the codes or a change of width. Codes 5, 6 and 7 at width 500 and
    // code 8 at 600 give "5 7 500 8 8 600 ".
    while (next != widths.end() && next->first == last + 1 && next->second == width) {
      last = next->first;
      ++next;
    }
    out += std::to_string(first) + " " + std::to_string(last) + " " + std::to_string(width) + " ";
    it = next;
  }
  return out + "]";
}

// The object argument must be the number of the object that will contain these strings, because
// PDF string encryption can depend on it. Without an encryption callback they are written as plain
// literals.
std::string TtwPDFFont::CIDSystemInfo(int object, const TtwPDFFontWriteContext& context) const {
  std::string registry = "(Adobe)", ordering = "(Identity)";
  if (context.EncryptString) {
    registry = HexString(context.EncryptString("Adobe", object));
    ordering = HexString(context.EncryptString("Identity", object));
  }
  return "/CIDSystemInfo\r\n<<\r\n/Registry" + registry + "/Ordering" + ordering +
         "/Supplement 0\r\n>>\r\n";
}

// Builds the entries both variants share and leaves the end open, so that the caller can append
// /FontFile2 or /FontFile3. For a composite font bit 32 (nonsymbolic) is cleared and bit 4
// (symbolic) set: flags 34 become 6.
std::string TtwPDFFont::DescriptorBody(const std::string& font_name, bool simple) const {
  const TtwPDFFontInfo& f = info_;
  // A composite font's glyphs are not a standard Latin set: symbolic.
  const std::int32_t flags = simple ? f.Flags : (f.Flags & ~32) | 4;
  std::string b = "/Type /FontDescriptor/FontName /" + font_name + " /Flags " + std::to_string(flags);
  b += "/FontBBox [" + std::to_string(f.BBoxLeft) + " " + std::to_string(f.BBoxBottom) + " " +
       std::to_string(f.BBoxRight) + " " + std::to_string(f.BBoxTop) + "]";
  b += "/Ascent " + std::to_string(f.Ascent) + "/Descent " + std::to_string(f.Descent);
  b += "/CapHeight " + std::to_string(f.CapHeight) + "/AvgWidth " + std::to_string(f.AverageWidth);
  b += "/MaxWidth " + std::to_string(f.MaxWidth) + "/MissingWidth " + std::to_string(f.MissingWidth);
  if (simple) b += "/StemH " + std::to_string(f.Stem);
  b += "/StemV " + std::to_string(f.Stem) + "/ItalicAngle " + std::to_string(f.ItalicAngle);
  return b;
}

// Object numbers are allocated before the bodies that refer to them, so a dictionary can point to
// an object that comes later in the list. The list is therefore not necessarily in number order.
std::vector<TtwPDFFontObject> TtwPDFFont::WriteObjects(const TtwPDFFontWriteContext& context) {
  std::vector<TtwPDFFontObject> objects, files;
  const auto& allocate = context.AllocateObject;
  const bool simple = IsUsed(TtwPDFFontVariant::fvSimple);
  const bool composite = IsUsed(TtwPDFFontVariant::fvComposite);
  const bool truetype = program_ && program_->HasTrueTypeOutlines();
  int shared_subset = 0;  // the subset program both variants use

  // The first call allocates and builds the subset, later calls return the same number. This works
  // for both variants because SubsetGlyphs() already includes the glyphs of each one that uses the
  // subset.
  auto subset_file = [&]() {
    if (shared_subset == 0) {
      shared_subset = allocate();
      const auto data = SubsetFontProgram();
      // Length1 is the size of the plain font program, so it is taken from the data before any
      // stream filter could change its length.
      files.push_back({shared_subset, "/Length1 " + std::to_string(data.size()) + "\r\n", true, data});
    }
    return shared_subset;
  };

  if (simple) {
    const int number = ObjectNumber(TtwPDFFontVariant::fvSimple, allocate);
    const int descriptor = allocate();
    const bool tt = kind_ == TtwPDFFontKind::fkTrueType;
    const bool encoded = !symbolic_;
    // The same base name goes into the font dictionary and its descriptor, which must agree, tag
    // included.
    const std::string base = tt ? TaggedName(name_, SimpleSubset()) : twPDFEscapeName(name_);
    std::string body = std::string("/Type /Font/Subtype /") + (tt ? "TrueType" : "Type1") + "/Name /" +
                       ResourceName(TtwPDFFontVariant::fvSimple) + "/BaseFont /" + base;
    // A symbolic font gets no /Encoding, so its codes go through the font's own mapping, in line
    // with SimpleGlyphs().
    if (encoded) body += " /Encoding /" + (context.Encoding.empty() ? "WinAnsiEncoding" : context.Encoding);
    body += "/FirstChar 32/LastChar 255/Widths " + WidthsArray() + "/FontDescriptor " + Ref(descriptor) +
            "\r\n";
    objects.push_back({number, body, false, {}});
    std::string desc = DescriptorBody(base, true);
    if (tt && SimpleEmbedded()) {
      int file = 0;
      if (SimpleSubset()) {
        file = subset_file();
      } else {
        file = allocate();
        // Dereferencing the result requires program_ to be set, since WholeFontProgram() returns
        // no value without it.
        const auto data = *WholeFontProgram();
        files.push_back({file, "/Length1 " + std::to_string(data.size()) + "\r\n", true, data});
      }
      desc += "/FontFile2 " + Ref(file);
    }
    objects.push_back({descriptor, desc + "\r\n", false, {}});
  }

  if (composite) {
    const int number = ObjectNumber(TtwPDFFontVariant::fvComposite, allocate);
    const int tounicode = allocate();
    const int cidfont = allocate();
    const int descriptor = allocate();
    // The face's own name, also where the simple variant stands in with a
    // standard font (a CFF face): the embedded program is this face.
    const std::string base = TaggedName(twPDFTrueTypeFontName(desc_.FaceName, desc_.Bold, desc_.Italic), truetype);
    objects.push_back({number,
                       "/Type/Font/Subtype/Type0/Name/" + ResourceName(TtwPDFFontVariant::fvComposite) +
                           "/BaseFont/" + base + "/Encoding/Identity-H/ToUnicode " + Ref(tounicode) +
                           "/DescendantFonts [" + Ref(cidfont) + "]\r\n",
                       false,
                       {}});
    // A glyf-based program needs CIDFontType2 and a CFF one CIDFontType0. Codes missing from /W
    // take the default width /DW, here the advance of glyph 0.
    std::string cid = std::string("/Type/Font/Subtype/") + (truetype ? "CIDFontType2" : "CIDFontType0") +
                      "/BaseFont/" + base + "/FontDescriptor " + Ref(descriptor) +
                      CIDSystemInfo(cidfont, context) + "/W " + CIDWidths() + "/DW " +
                      std::to_string(program_->Advance1000(0));
    // Identity makes the viewer use each CID directly as a glyph index in the embedded program.
    // The entry is defined for CIDFontType2 only.
    if (truetype) cid += "/CIDToGIDMap/Identity";
    objects.push_back({cidfont, cid + "\r\n", false, {}});
    std::string desc = DescriptorBody(base, false);
    if (truetype) {
      desc += "/FontFile2 " + Ref(subset_file());
    } else {
      const int file = allocate();
      // Only the bare CFF table is embedded, unsubsetted and without the sfnt wrapper, as the
      // CIDFontType0C subtype expects.
      const auto cff = program_->Table("CFF ");
      files.push_back({file, "/Subtype/CIDFontType0C\r\n", true, std::vector<std::uint8_t>(cff.begin(), cff.end())});
      desc += "/FontFile3 " + Ref(file);
    }
    objects.push_back({descriptor, desc + "\r\n", false, {}});
    std::map<std::uint16_t, std::u32string> code_text;
    // emplace keeps the first text if two glyphs share a code, so each code has one ToUnicode
    // entry.
    for (const auto& entry : composite_text_) code_text.emplace(CodeOf(entry.first), entry.second);
    const std::string cmap = twToUnicodeCMap(code_text);
    objects.push_back({tounicode, "", true, std::vector<std::uint8_t>(cmap.begin(), cmap.end())});
  }

  for (auto& f : files) objects.push_back(std::move(f));
  return objects;
}

}  // namespace qp
