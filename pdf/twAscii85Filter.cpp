/*
 * Converts between raw bytes and ASCII85 text by treating four bytes as one big-endian number
 * written in base 85. The string methods do the work; the stream methods read their whole input
 * into memory, call them and wrap the result in a new stream.
 */
#include "pdf/twAscii85Filter.hpp"

#include <cstdint>

namespace qp {

namespace {

bool IsWhite(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\0';
}

// Appends the first `count` bytes (big-endian) of a decoded group.
void AppendGroup(std::string& out, const unsigned (&digits)[5], int count) {
  // Needs 64 bits: five digits of 84 make 4437053124, more than 32 bits hold, and the range test
  // must see the true value.
  std::uint64_t value = 0;
  for (const unsigned d : digits) value = value * 85 + d;
  if (value > 0xFFFFFFFFu) throw EFilterError("Invalid ASCII85 group");
  for (int i = 0; i < count; ++i) out += static_cast<char>((value >> (24 - 8 * i)) & 0xFF);
}

}  // namespace

std::string TtwAscii85Filter::EncodeString(std::string_view text) {
  std::string out;
  out.reserve(text.size() / 4 * 5 + 7);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const std::size_t k = text.size() - i < 4 ? text.size() - i : 4;
    std::uint32_t value = 0;
    for (std::size_t j = 0; j < 4; ++j) {
      const auto b = j < k ? static_cast<unsigned char>(text[i + j]) : 0u;
      value = (value << 8) | b;
    }
    // Only a full group may shorten to "z". A last group of one zero byte is written "!!", because
    // its length tells the decoder how many bytes to give back.
    if (k == 4 && value == 0) {
      out += 'z';
      continue;
    }
    char group[5];
    // Division yields the lowest digit first, so the group is filled from its end.
    for (int j = 4; j >= 0; --j) {
      group[j] = static_cast<char>('!' + value % 85);
      value /= 85;
    }
    // k bytes need k + 1 characters: the single byte 0x41 becomes "5l".
    out.append(group, k + 1);
  }
  out += "~>";
  return out;
}

std::string TtwAscii85Filter::DecodeString(std::string_view text) {
  const std::size_t end = text.find("~>");
  if (end == std::string_view::npos) throw EFilterError("EndOfData marker is wrong");
  std::string out;
  out.reserve(end / 5 * 4 + 4);
  unsigned digits[5] = {};
  int count = 0;
  for (const char c : text.substr(0, end)) {
    if (IsWhite(c)) continue;
    if (c == 'z') {
      if (count != 0) throw EFilterError("\"z\" found at inappropriate position");
      out.append(4, '\0');
      continue;
    }
    if (c < '!' || c > 'u') throw EFilterError("Illeagal character within stream");
    digits[count++] = static_cast<unsigned>(c - '!');
    if (count == 5) {
      AppendGroup(out, digits, 4);
      count = 0;
    }
  }
  // One character has only 85 values, too few to hold a byte.
  if (count == 1) throw EFilterError("Single Final Character");
  if (count > 1) {
    // Pad with the highest digit so that truncation gives the encoded bytes.
    for (int i = count; i < 5; ++i) digits[i] = 84;
    // For "5l" the digits 20 75 84 84 84 make 1090685999, whose top byte is 0x41; padding with
    // zeros would give 0x40.
    AppendGroup(out, digits, count - 1);
  }
  return out;
}

std::unique_ptr<TtwExtMemStream> TtwAscii85Filter::EncodeStream(TtwStream& stream) {
  return MakeFilterStream(EncodeString(ReadWholeStream(stream)));
}

std::unique_ptr<TtwExtMemStream> TtwAscii85Filter::DecodeStream(TtwStream& stream) {
  return MakeFilterStream(DecodeString(ReadWholeStream(stream)));
}

}  // namespace qp
