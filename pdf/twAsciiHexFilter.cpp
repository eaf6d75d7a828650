/*
 * Converts between raw bytes and hex text closed by ">". The string methods do the work in memory;
 * the stream methods read their whole input, pass it through them and wrap the result.
 */
#include "pdf/twAsciiHexFilter.hpp"

#include "pdf/twHexDigits.hpp"

namespace qp {

std::string TtwAsciiHexFilter::EncodeString(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 2 + 1);
  for (const char c : text) AppendHexByte(out, static_cast<std::uint8_t>(c));
  out += '>';
  return out;
}

std::string TtwAsciiHexFilter::DecodeString(std::string_view text) {
  const std::size_t end = text.find('>');
  if (end == std::string_view::npos) throw EFilterError("EndOfData marker is wrong");
  std::string out;
  out.reserve(end / 2 + 1);
  int high = -1;  // a pending first digit
  for (const char c : text.substr(0, end)) {
    if (c == ' ' || c == '\n' || c == '\r' || c == '\t') continue;
    const int v = HexDigitValue(c);
    if (v < 0) throw EFilterError("Illeagal character within stream");
    // -1 marks no pending digit, since 0 is itself a valid first digit.
    if (high < 0) {
      high = v;
    } else {
      out += static_cast<char>((high << 4) | v);
      high = -1;
    }
  }
  // A lone last digit is the high half of its byte: "4A7>" decodes to 0x4A 0x70.
  if (high >= 0) out += static_cast<char>(high << 4);
  return out;
}

std::unique_ptr<TtwExtMemStream> TtwAsciiHexFilter::EncodeStream(TtwStream& stream) {
  return MakeFilterStream(EncodeString(ReadWholeStream(stream)));
}

std::unique_ptr<TtwExtMemStream> TtwAsciiHexFilter::DecodeStream(TtwStream& stream) {
  return MakeFilterStream(DecodeString(ReadWholeStream(stream)));
}

}  // namespace qp
