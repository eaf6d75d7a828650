#include "pdf/twPDFFontName.hpp"

namespace qp {

std::string twPDFEscapeName(std::string_view name) {
  if (name.empty()) return "Unnamed";
  static constexpr char kHex[] = "0123456789ABCDEF";
  static constexpr std::string_view kDelimiters = "()<>[]{}/%#";
  std::string out;
  for (char ch : name) {
    const auto b = static_cast<unsigned char>(ch);
    if (b < 0x21 || b > 0x7E || kDelimiters.find(ch) != std::string_view::npos) {
      out += '#';
      out += kHex[b >> 4];
      out += kHex[b & 0x0F];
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
