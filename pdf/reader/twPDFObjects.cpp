/*
 * Implements the copying, editing and inspection of the PDF object tree. Arrays, dictionaries,
 * streams and indirect objects own their children, so cloning walks down through them and yields a
 * tree that shares no nodes with the source. Dictionary edits go through a linear key search on
 * the ordered entry list, and integers are stored in the narrowest of two node types. The free
 * functions at the end test an object's kind before casting it and accept null, so a lookup result
 * can be passed straight in.
 */
#include "pdf/reader/twPDFObjects.hpp"

namespace qp {

namespace {

// The byte count follows from the size of the code point: U+20AC falls in the third range and
// becomes E2 82 AC. Surrogates are not filtered here, so the caller must replace them first.
void AppendUtf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

std::string TtwPDFStringObject::TextValue() const {
  std::string out;
  const auto* b = reinterpret_cast<const unsigned char*>(Bytes.data());
  const std::size_t n = Bytes.size();
  if (n >= 2 && b[0] == 0xFE && b[1] == 0xFF) {
    // Starts after the byte order mark; an odd last byte has no partner and is dropped.
    for (std::size_t i = 2; i + 1 < n; i += 2) {
      std::uint32_t u = (b[i] << 8) | b[i + 1];
      if (u >= 0xD800 && u < 0xDC00 && i + 3 < n) {
        const std::uint32_t lo = (b[i + 2] << 8) | b[i + 3];
        if (lo >= 0xDC00 && lo < 0xE000) {
          // Joins a surrogate pair: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The
          // extra step of i skips the low half just used.
          u = 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
          i += 2;
        }
      }
      // A surrogate still here had no partner and becomes the replacement character; the unit
      // after it is decoded on its own.
      if (u >= 0xD800 && u < 0xE000) u = 0xFFFD;
      AppendUtf8(out, u);
    }
    return out;
  }
  for (std::size_t i = 0; i < n; ++i) AppendUtf8(out, b[i]);
  return out;
}

TtwPDFObjectPtr TtwPDFArrayObject::Clone() const {
  auto a = std::make_unique<TtwPDFArrayObject>();
  a->Items.reserve(Items.size());
  // Null slots stay null, which keeps the indexes of the copy equal to those of the source.
  for (const auto& i : Items) a->Items.push_back(i ? i->Clone() : nullptr);
  return a;
}

// The value picks the node type: 2147483647 still fits the 32-bit node, 2147483648 needs the Int64
// one. AsInteger reads both.
void TtwPDFArrayObject::AddInteger(std::int64_t v) {
  if (v >= INT32_MIN && v <= INT32_MAX) Add(std::make_unique<TtwPDFIntegerObject>(static_cast<std::int32_t>(v)));
  else Add(std::make_unique<TtwPDFInt64Object>(v));
}

std::unique_ptr<TtwPDFDictObject> TtwPDFDictObject::CloneDict() const {
  auto d = std::make_unique<TtwPDFDictObject>();
  d->Entries.reserve(Entries.size());
  for (const auto& [k, v] : Entries) d->Entries.emplace_back(k, v ? v->Clone() : nullptr);
  return d;
}

TtwPDFObjectPtr TtwPDFDictObject::Clone() const { return CloneDict(); }

// Add does not check for duplicates, so a key may occur twice; the lowest index wins.
int TtwPDFDictObject::IndexOf(std::string_view key) const {
  for (std::size_t i = 0; i < Entries.size(); ++i)
    if (Entries[i].first == key) return static_cast<int>(i);
  return -1;
}

TtwPDFObject* TtwPDFDictObject::Find(std::string_view key) const {
  const int i = IndexOf(key);
  return i < 0 ? nullptr : Entries[static_cast<std::size_t>(i)].second.get();
}

// Replacing destroys the old value, so a pointer got earlier from Find for this key dangles
// afterwards.
void TtwPDFDictObject::SetValue(std::string_view key, TtwPDFObjectPtr value) {
  const int i = IndexOf(key);
  if (i < 0) Entries.emplace_back(std::string(key), std::move(value));
  else Entries[static_cast<std::size_t>(i)].second = std::move(value);
}

void TtwPDFDictObject::SetName(std::string_view key, std::string_view nameText) {
  SetValue(key, std::make_unique<TtwPDFNameObject>(std::string(nameText)));
}

void TtwPDFDictObject::SetInteger(std::string_view key, std::int64_t value) {
  if (value >= INT32_MIN && value <= INT32_MAX)
    SetValue(key, std::make_unique<TtwPDFIntegerObject>(static_cast<std::int32_t>(value)));
  else
    SetValue(key, std::make_unique<TtwPDFInt64Object>(value));
}

// Unlike SetValue, which touches the first match, this drops every entry of the key, so no hidden
// duplicate surfaces.
void TtwPDFDictObject::Remove(std::string_view key) {
  std::erase_if(Entries, [&](const auto& e) { return e.first == key; });
}

// A stream without a dictionary is copied with an empty one.
TtwPDFObjectPtr TtwPDFStreamObject::Clone() const {
  return std::make_unique<TtwPDFStreamObject>(Dict ? Dict->CloneDict() : std::make_unique<TtwPDFDictObject>(), Data);
}

TtwPDFObjectPtr TtwPDFIndirectObject::Clone() const {
  auto o = std::make_unique<TtwPDFIndirectObject>(Key, Value ? Value->Clone() : nullptr);
  o->NewNumber = NewNumber;
  o->UseCount = UseCount;
  return o;
}

// The kind tag alone justifies the static_cast, so each class must pass its own kind to the base
// constructor. References are not followed.
#define QP_AS(Fn, Type, K) \
  Type* Fn(TtwPDFObject* o) { return o && o->Kind() == TtwPDFObjectKind::K ? static_cast<Type*>(o) : nullptr; }
QP_AS(AsDict, TtwPDFDictObject, Dict)
QP_AS(AsArray, TtwPDFArrayObject, Array)
QP_AS(AsStream, TtwPDFStreamObject, Stream)
QP_AS(AsName, TtwPDFNameObject, Name)
QP_AS(AsString, TtwPDFStringObject, String)
QP_AS(AsReference, TtwPDFIndirectReference, Reference)
#undef QP_AS

bool AsNumber(const TtwPDFObject* o, double& out) {
  if (!o) return false;
  switch (o->Kind()) {
    case TtwPDFObjectKind::Integer: out = static_cast<const TtwPDFIntegerObject*>(o)->Value; return true;
    // Beyond 2^53 a double cannot hold every integer, so large values may be rounded.
    case TtwPDFObjectKind::Int64: out = static_cast<double>(static_cast<const TtwPDFInt64Object*>(o)->Value); return true;
    case TtwPDFObjectKind::Real: out = static_cast<const TtwPDFRealObject*>(o)->Value; return true;
    default: return false;
  }
}

bool AsInteger(const TtwPDFObject* o, std::int64_t& out) {
  if (!o) return false;
  switch (o->Kind()) {
    case TtwPDFObjectKind::Integer: out = static_cast<const TtwPDFIntegerObject*>(o)->Value; return true;
    case TtwPDFObjectKind::Int64: out = static_cast<const TtwPDFInt64Object*>(o)->Value; return true;
    case TtwPDFObjectKind::Real: {
      const double v = static_cast<const TtwPDFRealObject*>(o)->Value;
      // Written as a negated range so that NaN fails too; casting a double that does not fit into
      // int64 is undefined.
      if (!(v > -9.0e18 && v < 9.0e18)) return false;
      out = static_cast<std::int64_t>(v);
      return true;
    }
    default: return false;
  }
}

TtwPDFDictObject* DictOf(TtwPDFObject* o) {
  if (auto* d = AsDict(o)) return d;
  if (auto* s = AsStream(o)) return s->Dict.get();
  return nullptr;
}

bool HasName(const TtwPDFDictObject* d, std::string_view key, std::string_view nameText) {
  if (!d) return false;
  // A reference stored at the key gives no match, even if it leads to a name.
  auto* n = AsName(d->Find(key));
  return n && n->Text == nameText;
}

}  // namespace qp
