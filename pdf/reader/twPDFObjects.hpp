#pragma once
// The object model of the PDF reader: one small class per object type, the
// errors of reading and editing existing PDF files, and the helpers that
// look into dictionaries.
//
// Strings hold their bytes (escapes and hex decoded, decryption done); the
// hex flag only says how the file wrote them. Names keep their text with the
// leading "/" as written. Streams hold their data as stored (still encoded
// by their filters, but decrypted).
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/twExceptions.hpp"

namespace qp {

// Every failure of reading or editing an existing PDF.
class EPDFException : public TtwException {
 public:
  explicit EPDFException(const std::string& what, ErrorKind kind = ErrorKind::damaged)
      : TtwException(what, kind) {}
};
// Damaged input that cannot be read, repaired or not: "File is corrupted: …".
class EPDFFileCorruptedError : public EPDFException {
 public:
  explicit EPDFFileCorruptedError(const std::string& detail)
      : EPDFException("File is corrupted: " + detail) {}
};
// A cross-reference section that cannot be read (repair is tried first).
class ECrossReferenceError : public EPDFException {
 public:
  explicit ECrossReferenceError(const std::string& what) : EPDFException(what) {}
};
// A file that is not a PDF at all: "Invalid PDF Header (…)".
class EInvalidHeader : public EPDFException {
 public:
  explicit EInvalidHeader(const std::string& what) : EPDFException(what) {}
};
// A page number or range outside the document: "Invalid page number (%d)",
// "Invalid page range (%s)". The caller's mistake, so "unavailable".
class EInvalidPageError : public EPDFException {
 public:
  explicit EInvalidPageError(const std::string& what) : EPDFException(what, ErrorKind::unavailable) {}
};
// An object of another type where a certain type is required.
class EUnexpectedObjectError : public EPDFException {
 public:
  EUnexpectedObjectError() : EPDFException("Unexpected PDF object encountered") {}
};
// An encrypted file whose password was not given or is wrong, or whose
// permissions forbid the change asked for.
class EPDFPasswordError : public EPDFException {
 public:
  explicit EPDFPasswordError(const std::string& what) : EPDFException(what, ErrorKind::unavailable) {}
};

enum class TtwPDFObjectKind : std::uint8_t {
  Boolean = 0, Integer = 1, Int64 = 2, Real = 3, String = 4, Name = 5, Array = 6,
  Dict = 7, Stream = 8, Null = 9, Reference = 10, Indirect = 11,
};

class TtwPDFObject;
using TtwPDFObjectPtr = std::unique_ptr<TtwPDFObject>;

class TtwPDFObject {
 public:
  explicit TtwPDFObject(TtwPDFObjectKind kind) : kind_(kind) {}
  virtual ~TtwPDFObject() = default;
  TtwPDFObject(const TtwPDFObject&) = delete;
  TtwPDFObject& operator=(const TtwPDFObject&) = delete;
  TtwPDFObjectKind Kind() const { return kind_; }
  // A deep copy.
  virtual TtwPDFObjectPtr Clone() const = 0;

 private:
  TtwPDFObjectKind kind_;
};

class TtwPDFBooleanObject : public TtwPDFObject {
 public:
  explicit TtwPDFBooleanObject(bool v) : TtwPDFObject(TtwPDFObjectKind::Boolean), Value(v) {}
  TtwPDFObjectPtr Clone() const override { return std::make_unique<TtwPDFBooleanObject>(Value); }
  bool Value;
};

class TtwPDFIntegerObject : public TtwPDFObject {
 public:
  explicit TtwPDFIntegerObject(std::int32_t v) : TtwPDFObject(TtwPDFObjectKind::Integer), Value(v) {}
  TtwPDFObjectPtr Clone() const override { return std::make_unique<TtwPDFIntegerObject>(Value); }
  std::int32_t Value;
};

class TtwPDFInt64Object : public TtwPDFObject {
 public:
  explicit TtwPDFInt64Object(std::int64_t v) : TtwPDFObject(TtwPDFObjectKind::Int64), Value(v) {}
  TtwPDFObjectPtr Clone() const override { return std::make_unique<TtwPDFInt64Object>(Value); }
  std::int64_t Value;
};

class TtwPDFRealObject : public TtwPDFObject {
 public:
  explicit TtwPDFRealObject(double v) : TtwPDFObject(TtwPDFObjectKind::Real), Value(v) {}
  TtwPDFObjectPtr Clone() const override { return std::make_unique<TtwPDFRealObject>(Value); }
  double Value;
};

class TtwPDFStringObject : public TtwPDFObject {
 public:
  explicit TtwPDFStringObject(std::string bytes, bool hex = false)
      : TtwPDFObject(TtwPDFObjectKind::String), Bytes(std::move(bytes)), Hex(hex) {}
  TtwPDFObjectPtr Clone() const override { return std::make_unique<TtwPDFStringObject>(Bytes, Hex); }
  // UTF-8 of a text string (UTF-16BE with its byte order mark, or bytes
  // taken as Latin-1).
  std::string TextValue() const;
  std::string Bytes;
  bool Hex;
};

class TtwPDFNameObject : public TtwPDFObject {
 public:
  explicit TtwPDFNameObject(std::string text) : TtwPDFObject(TtwPDFObjectKind::Name), Text(std::move(text)) {}
  TtwPDFObjectPtr Clone() const override { return std::make_unique<TtwPDFNameObject>(Text); }
  std::string_view Value() const { return std::string_view(Text).substr(Text.empty() ? 0 : 1); }
  std::string Text;  // with its "/"
};

class TtwPDFArrayObject : public TtwPDFObject {
 public:
  TtwPDFArrayObject() : TtwPDFObject(TtwPDFObjectKind::Array) {}
  TtwPDFObjectPtr Clone() const override;
  std::size_t Count() const { return Items.size(); }
  TtwPDFObject* Get(std::size_t i) const { return i < Items.size() ? Items[i].get() : nullptr; }
  void Add(TtwPDFObjectPtr o) { Items.push_back(std::move(o)); }
  void AddInteger(std::int64_t v);
  std::vector<TtwPDFObjectPtr> Items;
};

class TtwPDFDictObject : public TtwPDFObject {
 public:
  TtwPDFDictObject() : TtwPDFObject(TtwPDFObjectKind::Dict) {}
  TtwPDFObjectPtr Clone() const override;
  std::unique_ptr<TtwPDFDictObject> CloneDict() const;
  std::size_t Count() const { return Entries.size(); }
  // The first entry whose key text ("/" included) equals key, or nothing.
  TtwPDFObject* Find(std::string_view key) const;
  int IndexOf(std::string_view key) const;
  void Add(std::string key, TtwPDFObjectPtr value) { Entries.emplace_back(std::move(key), std::move(value)); }
  // Replaces the first entry of that key, or adds one.
  void SetValue(std::string_view key, TtwPDFObjectPtr value);
  void SetName(std::string_view key, std::string_view nameText);
  void SetInteger(std::string_view key, std::int64_t value);
  void Remove(std::string_view key);
  std::vector<std::pair<std::string, TtwPDFObjectPtr>> Entries;
};

class TtwPDFStreamObject : public TtwPDFObject {
 public:
  TtwPDFStreamObject(std::unique_ptr<TtwPDFDictObject> dict, std::string data)
      : TtwPDFObject(TtwPDFObjectKind::Stream), Dict(std::move(dict)), Data(std::move(data)) {}
  TtwPDFObjectPtr Clone() const override;
  std::unique_ptr<TtwPDFDictObject> Dict;
  std::string Data;
};

class TtwPDFNullObject : public TtwPDFObject {
 public:
  TtwPDFNullObject() : TtwPDFObject(TtwPDFObjectKind::Null) {}
  TtwPDFObjectPtr Clone() const override { return std::make_unique<TtwPDFNullObject>(); }
};

// Where an object lives: the loaded document it came from, its number and
// generation.
struct TtwPDFObjectKey {
  std::uint32_t DocumentId = 0;
  std::uint32_t Number = 0;
  std::uint16_t Generation = 0;
  bool operator==(const TtwPDFObjectKey&) const = default;
};
struct TtwPDFObjectKeyHash {
  std::size_t operator()(const TtwPDFObjectKey& k) const noexcept {
    return (std::size_t{k.DocumentId} << 40) ^ (std::size_t{k.Number} << 16) ^ k.Generation;
  }
};

class TtwPDFIndirectReference : public TtwPDFObject {
 public:
  explicit TtwPDFIndirectReference(TtwPDFObjectKey key) : TtwPDFObject(TtwPDFObjectKind::Reference), Key(key) {}
  TtwPDFObjectPtr Clone() const override { return std::make_unique<TtwPDFIndirectReference>(Key); }
  TtwPDFObjectKey Key;
};

class TtwPDFIndirectObject : public TtwPDFObject {
 public:
  TtwPDFIndirectObject(TtwPDFObjectKey key, TtwPDFObjectPtr value)
      : TtwPDFObject(TtwPDFObjectKind::Indirect), Key(key), Value(std::move(value)) {}
  TtwPDFObjectPtr Clone() const override;
  TtwPDFObjectKey Key;
  std::uint32_t NewNumber = 0;  // given when saved
  std::uint32_t UseCount = 0;
  TtwPDFObjectPtr Value;
};

// Typed views: the object itself when it has that kind, else nullptr.
TtwPDFDictObject* AsDict(TtwPDFObject* o);
TtwPDFArrayObject* AsArray(TtwPDFObject* o);
TtwPDFStreamObject* AsStream(TtwPDFObject* o);
TtwPDFNameObject* AsName(TtwPDFObject* o);
TtwPDFStringObject* AsString(TtwPDFObject* o);
TtwPDFIndirectReference* AsReference(TtwPDFObject* o);
// An integer, Int64 or (truncated) real value.
bool AsNumber(const TtwPDFObject* o, double& out);
bool AsInteger(const TtwPDFObject* o, std::int64_t& out);
// The dictionary of a dictionary or of a stream.
TtwPDFDictObject* DictOf(TtwPDFObject* o);
// Whether the name at key (a direct name) equals nameText ("/Page").
bool HasName(const TtwPDFDictObject* d, std::string_view key, std::string_view nameText);

}  // namespace qp
