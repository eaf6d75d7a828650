/*
 * Packs bytes as runs and literal blocks closed by an end marker, and unpacks them again. A length
 * byte below 128 announces that many bytes plus one to copy, and one above 128 announces a byte to
 * repeat; 128 itself is the marker. The stream methods read everything into memory and use the
 * string methods.
 */
#include "pdf/twRLEFilter.hpp"

namespace qp {

namespace {

constexpr unsigned char kEndOfData = 128;
constexpr std::size_t kMaxBlock = 128;

bool IsWhite(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\0';
}

// Length of the run of equal bytes starting at i, at most kMaxBlock.
std::size_t RunAt(std::string_view text, std::size_t i) {
  std::size_t n = 1;
  while (i + n < text.size() && n < kMaxBlock && text[i + n] == text[i]) ++n;
  return n;
}

}  // namespace

std::string TtwRLEFilter::EncodeString(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / kMaxBlock + 2);
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t run = RunAt(text, i);
    if (run >= 3) {
      // Runs of 3 to 128 give length bytes 254 down to 129, so the marker value never arises.
      // "AAAAB" becomes 253, 'A', 0, 'B', 128.
      out += static_cast<char>(257 - run);
      out += text[i];
      i += run;
      continue;
    }
    // A literal block up to the next run of three or the block limit.
    std::size_t j = i;
    while (j < text.size() && j - i < kMaxBlock && RunAt(text, j) < 3) ++j;
    // The block holds at least one byte, as the run at i was shorter than three, so the value lies
    // in 0 to 127.
    out += static_cast<char>(j - i - 1);
    out.append(text.substr(i, j - i));
    i = j;
  }
  out += static_cast<char>(kEndOfData);
  return out;
}

std::string TtwRLEFilter::DecodeString(std::string_view text) {
  // White space after the marker is tolerated, such as a line end before endstream.
  std::size_t end = text.size();
  while (end > 0 && IsWhite(static_cast<unsigned char>(text[end - 1]))) --end;
  if (end == 0 || static_cast<unsigned char>(text[end - 1]) != kEndOfData)
    throw EFilterError("EndOfData Marker is wrong");
  const std::string_view body = text.substr(0, end - 1);
  std::string out;
  std::size_t pos = 0;
  while (pos < body.size()) {
    const auto b = static_cast<unsigned char>(body[pos++]);
    // Only a length position is tested; a literal or repeated byte of 128 is ordinary data.
    if (b == kEndOfData) throw EFilterError("Premature EndOfData Marker found");
    if (b < kEndOfData) {
      const std::size_t count = std::size_t{b} + 1;
      // Subtracting from the size avoids overflow, since pos never exceeds it.
      if (body.size() - pos < count) throw EFilterError("Unexpected EndOfFile found");
      out.append(body.substr(pos, count));
      pos += count;
    } else {
      if (pos >= body.size()) throw EFilterError("Unexpected EndOfFile found");
      out.append(257 - std::size_t{b}, body[pos++]);
    }
  }
  return out;
}

std::unique_ptr<TtwExtMemStream> TtwRLEFilter::EncodeStream(TtwStream& stream) {
  return MakeFilterStream(EncodeString(ReadWholeStream(stream)));
}

std::unique_ptr<TtwExtMemStream> TtwRLEFilter::DecodeStream(TtwStream& stream) {
  return MakeFilterStream(DecodeString(ReadWholeStream(stream)));
}

}  // namespace qp
