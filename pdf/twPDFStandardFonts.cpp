/*
 * Chooses a standard font for a face by trying the exact name, then a table of known faces, then
 * the character set and family bits; the first match wins. Families are numbers that double as
 * indexes into the name table, and the style is added to them, so table order and arithmetic must
 * change together.
 */
#include "pdf/twPDFStandardFonts.hpp"

#include <cctype>

#include "platform/fonts/font_request.hpp"

namespace qp {

namespace {

namespace pf = platform::fonts;

// Within a text family the order is regular, bold, italic, bold italic, which Variant relies on.
constexpr std::array<std::string_view, kStandardFontCount> kNames = {
    "Times-Roman", "Times-Bold",   "Times-Italic",     "Times-BoldItalic",
    "Helvetica",   "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique",
    "Courier",     "Courier-Bold", "Courier-Oblique",  "Courier-BoldOblique",
    "Symbol",      "ZapfDingbats"};

constexpr int kTimes = 0, kHelvetica = 4, kCourier = 8, kSymbol = 12, kDingbats = 13;

// Lower case, blanks, hyphens and underscores removed.
std::string Simplified(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == ' ' || c == '-' || c == '_') continue;
    // The cast matters because tolower is undefined for negative char values.
    out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return out;
}

struct FaceFamily {
  std::string_view simplified_name;
  int family;
};

// Keys must already be in simplified form or they can never match. Whole names are compared, so
// "Arial Bold" becomes "arialbold" and finds nothing.
constexpr FaceFamily kFaces[] = {
    {"arial", kHelvetica},        {"arialmt", kHelvetica},      {"helvetica", kHelvetica},
    {"liberationsans", kHelvetica}, {"nimbussans", kHelvetica}, {"nimbussansl", kHelvetica},
    {"timesnewroman", kTimes},    {"timesnewromanps", kTimes},  {"times", kTimes},
    {"timesroman", kTimes},       {"liberationserif", kTimes},  {"nimbusroman", kTimes},
    {"couriernew", kCourier},     {"courier", kCourier},        {"liberationmono", kCourier},
    {"nimbusmonops", kCourier},   {"symbol", kSymbol},          {"standardsymbolsps", kSymbol},
    {"zapfdingbats", kDingbats},  {"dingbats", kDingbats},
};

// Bold italic Helvetica is 4 + 1 + 2 = 7, "Helvetica-BoldOblique". Symbol and ZapfDingbats have a
// single style, so adding to them would give a wrong or out-of-range index.
int Variant(int family, bool bold, bool italic) {
  if (family >= kSymbol) return family;
  return family + (bold ? 1 : 0) + (italic ? 2 : 0);
}

}  // namespace

std::string_view twStandardFontName(int index) {
  if (index < 0 || index >= kStandardFontCount) return {};
  return kNames[static_cast<std::size_t>(index)];
}

std::optional<int> twStandardFontIndex(std::string_view name) {
  for (int i = 0; i < kStandardFontCount; ++i)
    if (kNames[static_cast<std::size_t>(i)] == name) return i;
  return std::nullopt;
}

std::optional<int> twStandardFontForFace(std::string_view face_name, bool bold, bool italic) {
  const std::string key = Simplified(face_name);
  for (const FaceFamily& f : kFaces)
    if (f.simplified_name == key) return Variant(f.family, bold, italic);
  return std::nullopt;
}

TtwStandardFontChoice twMapToStandardFont(std::string_view face_name, std::uint8_t charset,
                                          std::uint8_t pitch_and_family, bool fixed_pitch,
                                          bool bold, bool italic, unsigned system_code_page) {
  // An exact standard name ignores the style flags: "Helvetica" with bold set stays index 4.
  if (auto exact = twStandardFontIndex(face_name))
    return {exact, std::string(face_name)};
  if (auto known = twStandardFontForFace(face_name, bold, italic))
    return {known, std::string(twStandardFontName(*known))};
  // Must precede the next test, which would otherwise send the symbol character set to Symbol on
  // systems not using 1252.
  if (charset == pf::kSymbolCharset) return {kDingbats, std::string(kNames[kDingbats])};
  if (charset != pf::kAnsiCharset && charset != pf::kDefaultCharset && system_code_page != 1252)
    return {kSymbol, std::string(kNames[kSymbol])};
  // Zero is a valid family (Times), so -1 marks that none was found.
  int family = -1;
  if (pitch_and_family & 32)
    family = kHelvetica;
  else if (pitch_and_family & 16)
    family = kTimes;
  else if (fixed_pitch)
    family = kCourier;
  if (family < 0) return {std::nullopt, std::string(face_name)};
  const int index = Variant(family, bold, italic);
  return {index, std::string(kNames[static_cast<std::size_t>(index)])};
}

}  // namespace qp
