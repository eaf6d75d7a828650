#pragma once
// TtwPDFStreamReader: the tokenizer and parser of PDF objects over bytes
// held in memory (a whole file, or the decoded data of an object stream).
//
// White space (NUL, TAB, LF, FF, CR, space) and comments are skipped in any
// amount. Nesting of arrays and dictionaries is limited, so a hostile file
// cannot exhaust the stack. Every syntax failure raises
// EPDFFileCorruptedError naming what was expected and the byte offset.
// Strings are not decrypted here: the document decrypts an indirect
// object's strings once it knows the object's number.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "pdf/reader/twPDFObjects.hpp"

namespace qp {

class TtwPDFStreamReader {
 public:
  static constexpr int kMaxNesting = 256;

  // Resolves an indirect /Length while a stream is read; nothing when it
  // cannot be known.
  using LengthResolver = std::function<std::optional<std::int64_t>(const TtwPDFObjectKey&)>;

  TtwPDFStreamReader(std::string_view data, std::uint32_t documentId) : data_(data), docId_(documentId) {}

  std::size_t Position() const { return pos_; }
  void Seek(std::size_t pos) { pos_ = pos > data_.size() ? data_.size() : pos; }
  bool AtEnd() const { return pos_ >= data_.size(); }
  std::string_view Data() const { return data_; }

  static bool IsWhite(unsigned char c) { return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32; }
  static bool IsDelimiter(unsigned char c) {
    return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' ||
           c == '/' || c == '%';
  }

  void SkipWhitespace();
  // The next bare token (a keyword or number); white space after it is
  // skipped. Empty at the end of the data or at a delimiter.
  std::string_view ReadToken();
  std::string_view PeekToken();

  // The next direct object (a reference for "n g R"). Raises at a closing
  // delimiter, an unknown keyword or the end of the data.
  TtwPDFObjectPtr ReadObject() { return ReadObjectAt(0); }

  // "n g obj", its value and, for a stream, its data. The stream's /Length
  // is resolved with `length` when it is a reference; a length that does
  // not end at "endstream" is replaced by a search for that keyword.
  std::unique_ptr<TtwPDFIndirectObject> ReadIndirectObject(const LengthResolver& length);

  // "n g obj" at the current position: the number and generation, the
  // position moved past "obj". Nothing (position unchanged) otherwise.
  std::optional<std::pair<std::uint32_t, std::uint16_t>> ReadObjectHeader();

  [[noreturn]] void Fail(const std::string& what) const;

 private:
  TtwPDFObjectPtr ReadObjectAt(int depth);
  TtwPDFObjectPtr ReadNumberOrReference();
  TtwPDFObjectPtr ReadLiteralString();
  TtwPDFObjectPtr ReadHexString();
  TtwPDFObjectPtr ReadName();
  TtwPDFObjectPtr ReadArray(int depth);
  TtwPDFObjectPtr ReadDictionaryBody(int depth);
  std::string ReadStreamData(const TtwPDFDictObject& dict, const LengthResolver& length);

  std::string_view data_;
  std::size_t pos_ = 0;
  std::uint32_t docId_;
};

// Parses an unsigned decimal at data[pos...]; nothing when there is none or
// it does not fit.
std::optional<std::uint64_t> ParseUnsigned(std::string_view text);

}  // namespace qp
