/*
 * Turns bytes held in memory into PDF objects by recursive descent, moving one shared cursor,
 * pos_. ReadObjectAt looks at the next character and hands over to the reader for that kind of
 * object; arrays and dictionaries call it back one level deeper for their members.
 * ReadIndirectObject sits on top: it reads the header, then the value, and for a dictionary
 * followed by "stream" the raw data too. Look-ahead saves pos_ and puts it back when the text is
 * not what was tried for, while a syntax error leaves through Fail as an exception.
 */
#include "pdf/reader/twPDFStreamReader.hpp"

#include <cctype>
#include <charconv>

#include "engine/twNumbers.hpp"
#include "pdf/twPDFCryptText.hpp"

namespace qp {

// The whole text must be digits: from_chars takes no sign for an unsigned type, and the end
// pointer test rejects "12a". At most 19 digits keeps the value below 10^19, which fits 64 bits;
// leading zeros count towards the 19.
std::optional<std::uint64_t> ParseUnsigned(std::string_view text) {
  if (text.empty() || text.size() > 19) return std::nullopt;
  std::uint64_t v = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return std::nullopt;
  return v;
}

void TtwPDFStreamReader::Fail(const std::string& what) const {
  throw EPDFFileCorruptedError(what + " at offset " + std::to_string(pos_));
}

void TtwPDFStreamReader::SkipWhitespace() {
  while (pos_ < data_.size()) {
    const auto c = static_cast<unsigned char>(data_[pos_]);
    // A comment is skipped up to its CR or LF, which the next turn of the outer loop takes here as
    // white space, so several comment lines go in one call.
    if (IsWhite(c)) {
      ++pos_;
    } else if (c == '%') {
      while (pos_ < data_.size() && data_[pos_] != '\r' && data_[pos_] != '\n') ++pos_;
    } else {
      break;
    }
  }
}

// The token is a view into data_, not a copy. At a delimiter it is empty and pos_ stays on the
// delimiter, so a loop over tokens must test for an empty one.
std::string_view TtwPDFStreamReader::ReadToken() {
  SkipWhitespace();
  const std::size_t start = pos_;
  while (pos_ < data_.size()) {
    const auto c = static_cast<unsigned char>(data_[pos_]);
    if (IsWhite(c) || IsDelimiter(c)) break;
    ++pos_;
  }
  const std::string_view token = data_.substr(start, pos_ - start);
  // Lets callers test data_[pos_] at once for what follows, as the checks for "R" and "obj" do.
  SkipWhitespace();
  return token;
}

std::string_view TtwPDFStreamReader::PeekToken() {
  const std::size_t save = pos_;
  const std::string_view t = ReadToken();
  pos_ = save;
  return t;
}

TtwPDFObjectPtr TtwPDFStreamReader::ReadObjectAt(int depth) {
  // The outermost object has depth 0 and each member is one deeper, so an object at depth 256 is
  // still read and one at 257 raises.
  if (depth > kMaxNesting) Fail("arrays and dictionaries nested too deeply");
  SkipWhitespace();
  if (pos_ >= data_.size()) Fail("unexpected end of data");
  const char c = data_[pos_];
  switch (c) {
    case '[':
      return ReadArray(depth);
    case '<':
      if (pos_ + 1 < data_.size() && data_[pos_ + 1] == '<') return ReadDictionaryBody(depth);
      return ReadHexString();
    case '(':
      return ReadLiteralString();
    case '/':
      return ReadName();
    case ')': case '>': case ']': case '}': case '{':
      // Fail never returns, so this case does not run on into the default.
      Fail(std::string("unexpected '") + c + "'");
    default:
      break;
  }
  if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.') return ReadNumberOrReference();
  // The character is neither white space nor a delimiter here, so the token has at least one
  // character. Messages quote at most 32 of them.
  const std::string_view token = ReadToken();
  if (token == "true") return std::make_unique<TtwPDFBooleanObject>(true);
  if (token == "false") return std::make_unique<TtwPDFBooleanObject>(false);
  if (token == "null") return std::make_unique<TtwPDFNullObject>();
  Fail("unexpected keyword '" + std::string(token.substr(0, 32)) + "'");
}

// Tries a reference first, since "12 0 R" and "12 0 5" differ only at the third token. Failing
// that, the first token alone is the number and the rest is left for the next read.
TtwPDFObjectPtr TtwPDFStreamReader::ReadNumberOrReference() {
  const std::size_t start = pos_;
  const std::string_view t1 = ReadToken();
  if (t1.find('.') == std::string_view::npos) {
    // "n g R"?
    if (auto n = ParseUnsigned(t1)) {
      const std::size_t after1 = pos_;
      const std::string_view t2 = ReadToken();
      if (auto g = ParseUnsigned(t2)) {
        // The R must end there: "12 0 R]" is a reference, "12 0 RG" is not.
        if (pos_ < data_.size() && data_[pos_] == 'R' &&
            (pos_ + 1 >= data_.size() || IsWhite(static_cast<unsigned char>(data_[pos_ + 1])) ||
             IsDelimiter(static_cast<unsigned char>(data_[pos_ + 1])))) {
          ++pos_;
          SkipWhitespace();
          // pos_ goes back first so that the reported offset is that of the object number, not of
          // what follows the R.
          if (*n > 0x7FFFFFFF || *g > 65535) { pos_ = start; Fail("object reference out of range"); }
          return std::make_unique<TtwPDFIndirectReference>(
              TtwPDFObjectKey{docId_, static_cast<std::uint32_t>(*n), static_cast<std::uint16_t>(*g)});
        }
      }
      // Not a reference: back to just after the first number, so that in "[1 2 3]" the 2 is read
      // again as its own element.
      pos_ = after1;
    }
    std::int64_t v = 0;
    std::string_view digits = t1;
    // from_chars accepts a leading minus but no plus.
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), v);
    if (!digits.empty() && r.ec == std::errc() && r.ptr == digits.data() + digits.size()) {
      if (v >= INT32_MIN && v <= INT32_MAX) return std::make_unique<TtwPDFIntegerObject>(static_cast<std::int32_t>(v));
      return std::make_unique<TtwPDFInt64Object>(v);
    }
    // Digits too large for 64 bits signed, such as 9999999999999999999, become a real instead of
    // failing.
    if (r.ec == std::errc::result_out_of_range) {
      if (auto d = twTryStrToFloat(t1)) return std::make_unique<TtwPDFRealObject>(*d);
    }
  } else {
    // Reals: digits with one point, no exponent in PDF; "-.5" and "4." count.
    bool ok = true;
    int points = 0;
    for (std::size_t i = 0; i < t1.size(); ++i) {
      const char ch = t1[i];
      if (ch == '.') ++points;
      else if ((ch == '-' || ch == '+') && i == 0) continue;
      else if (ch < '0' || ch > '9') ok = false;
    }
    if (ok && points == 1) {
      // Rewrites the short forms with a digit on both sides of the point before converting: "+.5"
      // becomes ".5" and then "0.5", "-.5" becomes "-0.5", "4." becomes "4.0". A point without
      // digits counts as 0. The plus goes first because the later steps look at the front of the
      // text.
      std::string text(t1);
      if (text.front() == '+') text.erase(0, 1);
      if (text == "." || text == "-.") text = "0";
      if (text.back() == '.') text += '0';
      if (text.front() == '.') text.insert(0, "0");
      if (text.rfind("-.", 0) == 0) text.insert(1, "0");
      if (auto d = twTryStrToFloat(text)) return std::make_unique<TtwPDFRealObject>(*d);
    }
  }
  pos_ = start;
  Fail("invalid number '" + std::string(t1.substr(0, 32)) + "'");
}

TtwPDFObjectPtr TtwPDFStreamReader::ReadLiteralString() {
  ++pos_;  // "("
  const std::size_t start = pos_;
  int depth = 1;
  while (pos_ < data_.size()) {
    const char c = data_[pos_];
    if (c == '\\') {
      // The escaped character is passed over unseen, so "\)" does not close the string. A
      // backslash as the last byte moves pos_ beyond the end, which the >= test after the loop
      // catches.
      pos_ += 2;
      continue;
    }
    // Balanced inner parentheses belong to the string: "(a(b)c)" has the body "a(b)c", and only
    // the ")" that brings depth to 0 ends the loop.
    if (c == '(') ++depth;
    else if (c == ')' && --depth == 0) break;
    ++pos_;
  }
  if (pos_ >= data_.size()) Fail("unterminated string");
  const std::string_view body = data_.substr(start, pos_ - start);
  ++pos_;
  return std::make_unique<TtwPDFStringObject>(UnescapeLiteral(body), false);
}

TtwPDFObjectPtr TtwPDFStreamReader::ReadHexString() {
  ++pos_;  // "<"
  const std::size_t end = data_.find('>', pos_);
  if (end == std::string_view::npos) Fail("unterminated hex string");
  std::string hex;
  for (std::size_t i = pos_; i < end; ++i) {
    const auto c = static_cast<unsigned char>(data_[i]);
    if (IsWhite(c)) continue;
    if (!std::isxdigit(c)) Fail("invalid hex string");
    hex += static_cast<char>(c);
  }
  // Moved only after all digits are checked, so an invalid character is reported at the offset of
  // the string's first digit.
  pos_ = end + 1;
  auto bytes = HexDecode(hex);
  if (!bytes) Fail("invalid hex string");
  return std::make_unique<TtwPDFStringObject>(std::move(*bytes), true);
}

TtwPDFObjectPtr TtwPDFStreamReader::ReadName() {
  const std::size_t start = pos_++;
  while (pos_ < data_.size()) {
    const auto c = static_cast<unsigned char>(data_[pos_]);
    if (IsWhite(c) || IsDelimiter(c)) break;
    ++pos_;
  }
  // The text keeps its leading "/", which is why dictionary keys are looked up as "/Length".
  return std::make_unique<TtwPDFNameObject>(std::string(data_.substr(start, pos_ - start)));
}

TtwPDFObjectPtr TtwPDFStreamReader::ReadArray(int depth) {
  ++pos_;  // "["
  auto a = std::make_unique<TtwPDFArrayObject>();
  for (;;) {
    SkipWhitespace();
    if (pos_ >= data_.size()) Fail("unterminated array");
    if (data_[pos_] == ']') {
      ++pos_;
      return a;
    }
    a->Add(ReadObjectAt(depth + 1));
  }
}

TtwPDFObjectPtr TtwPDFStreamReader::ReadDictionaryBody(int depth) {
  pos_ += 2;  // "<<"
  auto d = std::make_unique<TtwPDFDictObject>();
  for (;;) {
    SkipWhitespace();
    if (pos_ >= data_.size()) Fail("unterminated dictionary");
    if (data_[pos_] == '>') {
      if (pos_ + 1 < data_.size() && data_[pos_ + 1] == '>') {
        pos_ += 2;
        return d;
      }
      Fail("expected '>>'");
    }
    if (data_[pos_] != '/') Fail("expected a name as dictionary key");
    // ReadName makes only name objects, so the casts of the key below need no check of its kind.
    auto key = ReadName();
    SkipWhitespace();
    // No value can begin with ">", so this is the dictionary's end; the loop goes round again to
    // check for the full ">>".
    if (pos_ < data_.size() && data_[pos_] == '>') {
      // A key without a value: taken as null, as viewers do.
      d->Add(std::move(static_cast<TtwPDFNameObject*>(key.get())->Text), std::make_unique<TtwPDFNullObject>());
      continue;
    }
    auto value = ReadObjectAt(depth + 1);
    d->Add(std::move(static_cast<TtwPDFNameObject*>(key.get())->Text), std::move(value));
  }
}

std::optional<std::pair<std::uint32_t, std::uint16_t>> TtwPDFStreamReader::ReadObjectHeader() {
  const std::size_t save = pos_;
  const auto n = ParseUnsigned(ReadToken());
  // The second token is read only when the first was a number; any mismatch ends in the restore of
  // pos_ below.
  const auto g = n ? ParseUnsigned(ReadToken()) : std::nullopt;
  if (n && g && *n <= 0x7FFFFFFF && *g <= 65535 && data_.substr(pos_, 3) == "obj") {
    pos_ += 3;
    return std::make_pair(static_cast<std::uint32_t>(*n), static_cast<std::uint16_t>(*g));
  }
  pos_ = save;
  return std::nullopt;
}

std::unique_ptr<TtwPDFIndirectObject> TtwPDFStreamReader::ReadIndirectObject(const LengthResolver& length) {
  const auto header = ReadObjectHeader();
  if (!header) Fail("expected an object header 'n g obj'");
  auto value = ReadObjectAt(0);
  SkipWhitespace();
  if (value->Kind() == TtwPDFObjectKind::Dict && data_.substr(pos_, 6) == "stream") {
    // Ownership passes from the general pointer to one of the dictionary type; the cast relies on
    // the Kind test above.
    std::unique_ptr<TtwPDFDictObject> dict(static_cast<TtwPDFDictObject*>(value.release()));
    std::string bytes = ReadStreamData(*dict, length);
    value = std::make_unique<TtwPDFStreamObject>(std::move(dict), std::move(bytes));
  }
  return std::make_unique<TtwPDFIndirectObject>(
      TtwPDFObjectKey{docId_, header->first, header->second}, std::move(value));
}

std::string TtwPDFStreamReader::ReadStreamData(const TtwPDFDictObject& dict, const LengthResolver& length) {
  pos_ += 6;  // "stream"
  while (pos_ < data_.size() && (data_[pos_] == ' ' || data_[pos_] == '\t')) ++pos_;
  // Takes a single line end, be it CR, LF or CR LF. Skipping white space in general would eat
  // leading bytes of the data.
  if (pos_ < data_.size() && data_[pos_] == '\r') ++pos_;
  if (pos_ < data_.size() && data_[pos_] == '\n') ++pos_;
  const std::size_t start = pos_;
  const std::size_t remaining = data_.size() - start;

  std::optional<std::int64_t> len;
  TtwPDFObject* l = dict.Find("/Length");
  std::int64_t direct = 0;
  // A length that is missing, or a reference that cannot be resolved, leaves len empty and leads
  // to the search for the keyword.
  if (AsInteger(l, direct)) len = direct;
  else if (auto* r = AsReference(l); r && length) len = length(r->Key);

  // The length is trusted only when "endstream" follows it.
  auto endsAt = [&](std::size_t end) {
    // White space may stand between the data and the keyword; the result is the keyword's own
    // offset, needed to move past it.
    std::size_t p = end;
    while (p < data_.size() && IsWhite(static_cast<unsigned char>(data_[p]))) ++p;
    return data_.substr(p, 9) == "endstream" ? std::optional<std::size_t>(p) : std::nullopt;
  };
  std::size_t dataEnd = 0;
  std::optional<std::size_t> keyword;
  // Compared as 64 bits with what remains before the cast, so start plus length can neither wrap
  // nor pass the end of the data.
  if (len && *len >= 0 && static_cast<std::uint64_t>(*len) <= remaining) {
    dataEnd = start + static_cast<std::size_t>(*len);
    keyword = endsAt(dataEnd);
  }
  if (!keyword) {
    const std::size_t k = data_.find("endstream", start);
    if (k == std::string_view::npos) Fail("stream without 'endstream'");
    dataEnd = k;
    // The end of line before "endstream" belongs to the keyword.
    if (dataEnd > start && data_[dataEnd - 1] == '\n') --dataEnd;
    // LF is taken off before CR, so "abc\r\nendstream" gives the 3 bytes "abc", and at most one
    // line end is removed.
    if (dataEnd > start && data_[dataEnd - 1] == '\r') --dataEnd;
    keyword = k;
  }
  std::string bytes(data_.substr(start, dataEnd - start));
  pos_ = *keyword + 9;
  SkipWhitespace();
  return bytes;
}

}  // namespace qp
