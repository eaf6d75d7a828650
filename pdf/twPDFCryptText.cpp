/*
 * Turns bytes into hex text and reads hex or literal string tokens back into bytes.
 * StringTokenBytes looks at the delimiters and passes the content to HexDecode or UnescapeLiteral;
 * the hex route can fail, while the literal route gives a result for any input.
 */
#include "pdf/twPDFCryptText.hpp"

#include <cstdint>

#include "pdf/twHexDigits.hpp"

namespace qp {

namespace {

bool IsWhite(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\0';
}

}  // namespace

std::string HexUpper(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const std::uint8_t b : bytes) AppendHexByte(out, b);
  return out;
}

std::string HexUpper(std::string_view bytes) {
  return HexUpper(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::optional<std::string> HexDecode(std::string_view hex) {
  std::string out;
  // Holds the first digit of a pair, or -1 between pairs, so white space may even split a pair.
  int high = -1;
  for (const char c : hex) {
    if (IsWhite(c)) continue;
    const int v = HexDigitValue(c);
    if (v < 0) return std::nullopt;
    if (high < 0) {
      high = v;
    } else {
      out += static_cast<char>((high << 4) | v);
      high = -1;
    }
  }
  // For "4A7" the leftover 7 becomes the byte 0x70.
  if (high >= 0) out += static_cast<char>(high << 4);
  return out;
}

std::string UnescapeLiteral(std::string_view body) {
  std::string out;
  for (std::size_t i = 0; i < body.size(); ++i) {
    const char c = body[i];
    if (c == '\r') {  // CR or CR LF: one LF
      if (i + 1 < body.size() && body[i + 1] == '\n') ++i;
      out += '\n';
      continue;
    }
    // A backslash that ends the body has nothing to escape and is dropped.
    if (c != '\\' || i + 1 >= body.size()) {
      if (c != '\\') out += c;
      continue;
    }
    const char e = body[++i];
    switch (e) {
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case '\r':
        if (i + 1 < body.size() && body[i + 1] == '\n') ++i;
        break;
      case '\n': break;
      default:
        if (e >= '0' && e <= '7') {
          unsigned v = static_cast<unsigned>(e - '0');
          // At most two more octal digits follow the first: \053 gives 5 * 8 + 3 = 43, a plus
          // sign, and a fourth digit is ordinary text. Three digits can reach 511, hence the mask
          // to one byte below.
          for (int k = 0; k < 2 && i + 1 < body.size() && body[i + 1] >= '0' && body[i + 1] <= '7'; ++k)
            v = v * 8 + static_cast<unsigned>(body[++i] - '0');
          out += static_cast<char>(v & 0xFF);
        } else {
          out += e;  // \( \) \\ and unknown escapes: the character itself
        }
    }
  }
  return out;
}

std::optional<std::string> StringTokenBytes(std::string_view token) {
  if (token.size() >= 2 && token.front() == '<' && token.back() == '>')
    return HexDecode(token.substr(1, token.size() - 2));
  if (token.size() >= 2 && token.front() == '(' && token.back() == ')')
    return UnescapeLiteral(token.substr(1, token.size() - 2));
  return std::string(token);
}

}  // namespace qp
