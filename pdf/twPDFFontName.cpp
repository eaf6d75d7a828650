/*
 * Builds base font names and escapes them byte by byte, so the result is plain ASCII whatever the
 * encoding of the face name.
 */
#include "pdf/twPDFFontName.hpp"

#include "pdf/twHexDigits.hpp"

namespace qp {

std::string twPDFEscapeName(std::string_view name) {
  if (name.empty()) return "Unnamed";
  static constexpr std::string_view kDelimiters = "()<>[]{}/%#";
  std::string out;
  for (char ch : name) {
    // As unsigned, UTF-8 bytes are 128 or more and get escaped: "é" becomes "#C3#A9".
    const auto b = static_cast<unsigned char>(ch);
    if (b < 0x21 || b > 0x7E || kDelimiters.find(ch) != std::string_view::npos) {
      out += '#';
      AppendHexByte(out, b);
    } else {
      out += ch;
    }
  }
  return out;
}

std::string twPDFTrueTypeFontName(std::string_view face_name, bool bold, bool italic) {
  std::string name;
  for (char c : face_name)
    if (c != ' ') name += c;
  if (face_name != "Symbol" && (bold || italic)) {
    name += ',';
    if (bold) name += "Bold";
    if (italic) name += "Italic";
  }
  return name;
}

}  // namespace qp
