// TtwCustomPDFDocument: page operations, outlines and saving.
#include <charconv>
#include <chrono>
#include <cmath>
#include <deque>

#include "engine/twOutputFile.hpp"
#include "pdf/reader/twCustomPDFDocument.hpp"
#include "pdf/reader/twPDFStreamReader.hpp"
#include "pdf/twMD5.hpp"
#include "pdf/twPDFCryptRandom.hpp"
#include "pdf/twPDFCryptText.hpp"
#include "pdf/twPDFEncryption.hpp"

namespace qp {

namespace {

// Fixed notation, at most 15 significant digits, no exponent.
void AppendReal(std::string& out, double v) {
  // PDF has no notation for infinity or NaN, so such a value is written as 0.
  if (!std::isfinite(v)) v = 0;
  const double a = std::fabs(v);
  // Counts the digits before the point, so the decimals fill up to 15 significant digits. For
  // 1234.5, log10 is about 3.09, which gives 4 digits and a precision of 11; values below 1 count
  // as one digit and get 14 decimals.
  int intDigits = a < 1 ? 1 : static_cast<int>(std::floor(std::log10(a))) + 1;
  const int precision = std::clamp(15 - intDigits, 0, 15);
  // The largest double has 309 integer digits and is printed with precision 0, so 400 bytes are
  // enough.
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, precision);
  std::string s(buf, r.ptr);
  // Zeros are trimmed only after a decimal point; without this test 100 would shrink to 1.
  if (s.find('.') != std::string::npos) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  // A tiny negative value such as -1e-20 rounds to -0.00000000000000, which the trimming turns
  // into -0.
  if (s == "-0" || s.empty()) s = "0";
  // A whole number beyond the integers readers hold stays a real.
  if (a >= 2147483648.0 && s.find('.') == std::string::npos) s += ".0";
  out += s;
}

void AppendLiteral(std::string& out, std::string_view bytes) {
  out += '(';
  for (const char c : bytes) {
    switch (c) {
      case '(': out += "\\("; break;
      case ')': out += "\\)"; break;
      case '\\': out += "\\\\"; break;
      // A raw carriage return inside a literal string is read back as a line feed, so it has to be
      // escaped to survive.
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default: out += c;
    }
  }
  out += ')';
}

// Pure ASCII text is stored byte for byte; one byte of 0x80 or above switches the whole string to
// UTF-16BE.
TtwPDFObjectPtr TextString(std::string_view utf8) {
  bool ascii = true;
  for (const char c : utf8) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii) return std::make_unique<TtwPDFStringObject>(std::string(utf8));
  // UTF-16BE with its byte order mark.
  std::string out = "\xFE\xFF";
  // Decodes UTF-8 by the lead byte, whose range gives the sequence length. E2 82 AC starts with cp
  // 2, becomes 0x82 and then 0x20AC, and is written as the bytes 20 AC.
  for (std::size_t i = 0; i < utf8.size();) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    std::uint32_t cp = c;
    int len = 1;
    if (c >= 0xF0) { cp = c & 0x07; len = 4; }
    else if (c >= 0xE0) { cp = c & 0x0F; len = 3; }
    else if (c >= 0xC0) { cp = c & 0x1F; len = 2; }
    // The size test keeps a sequence cut off by the end of the text from reading past it; the
    // bytes that are there still form a code point.
    for (int k = 1; k < len && i + static_cast<std::size_t>(k) < utf8.size(); ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + static_cast<std::size_t>(k)]) & 0x3F);
    i += static_cast<std::size_t>(len);
    auto unit = [&](std::uint32_t u) { out += static_cast<char>(u >> 8); out += static_cast<char>(u & 0xFF); };
    // Code points beyond 16 bits need a surrogate pair. U+1F600 less 0x10000 is 0xF600, whose
    // upper bits give D83D and whose lower ten bits give DE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      unit(0xD800 + (cp >> 10));
      unit(0xDC00 + (cp & 0x3FF));
    } else {
      unit(cp);
    }
  }
  return std::make_unique<TtwPDFStringObject>(out, true);
}

}  // namespace

// ----- page operations -----

std::vector<int> TtwCustomPDFDocument::ParsePageRanges(std::string_view ranges, int pageCount) {
  // Turns one-based text into zero-based indexes, in the order written and with repeats kept:
  // "5,1-3" gives 4, 0, 1, 2.
  std::vector<int> out;
  auto trim = [](std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
  };
  // Reads one page number, where n or z stands for the last page. The digits must fill the whole
  // trimmed text, so "3x" is refused rather than read as 3.
  auto number = [&](std::string_view s, std::string_view part) -> int {
    s = trim(s);
    if (s == "n" || s == "z") return pageCount;
    int v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size())
      throw EInvalidPageError("Invalid page range (" + std::string(part) + ")");
    if (v < 1 || v > pageCount) throw EInvalidPageError("Invalid page number (" + std::to_string(v) + ")");
    return v;
  };
  ranges = trim(ranges);
  // An empty specification selects the whole document.
  if (ranges.empty()) {
    for (int i = 0; i < pageCount; ++i) out.push_back(i);
    return out;
  }
  std::size_t start = 0;
  // The test is <= so that a trailing comma is noticed: for "1,2," the last pass starts at 4,
  // finds an empty part and throws. After a normal last part, start is size + 1 and the loop ends.
  while (start <= ranges.size()) {
    std::size_t end = ranges.find(',', start);
    if (end == std::string_view::npos) end = ranges.size();
    const std::string_view part = trim(ranges.substr(start, end - start));
    if (part.empty()) throw EInvalidPageError("Invalid page range (" + std::string(ranges) + ")");
    const std::size_t dash = part.find('-');
    if (dash == std::string_view::npos) {
      out.push_back(number(part, part) - 1);
    } else {
      // Either side of the dash may be missing: "-3" runs from page 1 to 3, and "4-" from page 4
      // to the last. A descending range such as "5-3" is an error, not a reversed order.
      const std::string_view a = trim(part.substr(0, dash)), b = trim(part.substr(dash + 1));
      const int from = a.empty() ? 1 : number(a, part);
      const int to = b.empty() ? pageCount : number(b, part);
      if (from > to) throw EInvalidPageError("Invalid page range (" + std::string(part) + ")");
      for (int i = from; i <= to; ++i) out.push_back(i - 1);
    }
    start = end + 1;
  }
  return out;
}

void TtwCustomPDFDocument::CheckMayAssemble() const {
  if (!MayAssemble())
    throw EPDFPasswordError("The permissions of " + (name_.empty() ? std::string("the document") : name_) +
                            " do not allow pages to be added without its owner password");
}

// Clones into store_ the indirect objects that root leads to in source, under their original keys.
// Because the keys carry a document id and stay the same, references inside the copies need no
// rewriting. An explicit stack is used, so deep nesting does not use up the call stack.
void TtwCustomPDFDocument::CopyReachable(TtwCustomPDFDocument& source, TtwPDFObject* root) {
  std::vector<TtwPDFObject*> todo{root};
  std::unordered_set<TtwPDFObjectKey, TtwPDFObjectKeyHash> seen;
  while (!todo.empty()) {
    TtwPDFObject* x = todo.back();
    todo.pop_back();
    if (!x) continue;
    if (auto* ref = AsReference(x)) {
      // An object already in store_ is neither copied nor walked again, which ends cycles and
      // shares resources between pages. The seen set also covers keys that never reach store_,
      // such as skipped pages and objects that cannot be fetched.
      if (!seen.insert(ref->Key).second || store_.contains(ref->Key)) continue;
      TtwPDFIndirectObject* io = source.Fetch(ref->Key);
      if (!io) continue;
      // Pages are taken only as pages; a link to another page stays a reference.
      if (HasName(DictOf(io->Value.get()), "/Type", "/Page") || HasName(DictOf(io->Value.get()), "/Type", "/Pages"))
        continue;
      auto copy = std::unique_ptr<TtwPDFIndirectObject>(static_cast<TtwPDFIndirectObject*>(io->Clone().release()));
      // The raw pointer is taken before the move; it stays valid because only ownership passes to
      // store_. The clone is walked, not the source's object.
      TtwPDFObject* value = copy->Value.get();
      store_[ref->Key] = std::move(copy);
      todo.push_back(value);
    } else if (auto* a = AsArray(x)) {
      for (auto& i : a->Items) todo.push_back(i.get());
    } else if (auto* d = AsDict(x)) {
      for (auto& [k, v] : d->Entries) todo.push_back(v.get());
    } else if (auto* s = AsStream(x)) {
      todo.push_back(s->Dict.get());
    }
  }
}

// Takes the chosen pages of source and puts them before the zero-based position; a position equal
// to PageCount() appends. Position, permission and page ranges are all checked before the first
// change to this document, so a refusal there leaves it as it was.
void TtwCustomPDFDocument::InsertPages(TtwCustomPDFDocument& source, int position, std::string_view ranges) {
  if (&source == this) throw EPDFException("a document cannot take pages from itself", ErrorKind::internal);
  if (position < 0 || position > PageCount())
    throw EInvalidPageError("Invalid page number (" + std::to_string(position) + ")");
  CheckMayAssemble();
  if (!source.IsLoaded()) throw EPDFException("the document to take pages from is not loaded", ErrorKind::internal);
  const std::vector<int> chosen = ParsePageRanges(ranges, source.PageCount());
  const bool tagged = catalog_->Find("/StructTreeRoot") != nullptr;
  std::vector<TtwPDFObjectKey> added;
  for (const int i : chosen) {
    const TtwPDFObjectKey key = source.pages_[static_cast<std::size_t>(i)];
    TtwPDFIndirectObject* io = source.Fetch(key);
    if (!io) continue;
    TtwPDFObjectKey newKey = key;
    // Each entry of pages_ needs a key of its own, since the writer gives one object number per
    // key; a repeated page therefore gets a synthetic one.
    if (store_.contains(newKey)) newKey = TtwPDFObjectKey{synthDocId_, synthNext_++, 0};  // the same page twice
    auto copy = std::make_unique<TtwPDFIndirectObject>(newKey, io->Value->Clone());
    copy->UseCount = 1;
    auto* d = AsDict(copy->Value.get());
    // Marked content of another structure tree would point into this one.
    if (tagged && d) d->Remove("/StructParents");
    TtwPDFObject* value = copy->Value.get();
    store_[newKey] = std::move(copy);
    CopyReachable(source, value);
    // Must follow CopyReachable, because references from the annotations are looked up in store_.
    if (auto* pd = AsDict(value)) ResolveNamedDestinations(source, pd->Find("/Annots"));
    added.push_back(newKey);
  }
  // The pages are added in one go after the loop, in the order the ranges named them.
  pages_.insert(pages_.begin() + position, added.begin(), added.end());
  // Needs the new pages in pages_ already, since a field is kept or dropped according to the page
  // it sits on.
  MergeFormFields(source, chosen.size() == static_cast<std::size_t>(source.PageCount()));
  // Also relies on the enlarged pages_, as the count comes from PageCount().
  UpdateMetadataPageCount();
  RaiseVersion(source.PDFVersion());
  loaded_ = true;
}

void TtwCustomPDFDocument::UpdateMetadataPageCount() {
  // XMP that states the page count ("NPages", as an element or an
  // attribute) states the new one. Filtered metadata is left as it is.
  auto* meta = AsStream(Resolve(catalog_->Find("/Metadata")));
  if (!meta || meta->Dict->Find("/Filter")) return;
  std::string& x = meta->Data;
  const std::string count = std::to_string(PageCount());
  for (std::size_t at = x.find("NPages"); at != std::string::npos; at = x.find("NPages", at + 6)) {
    std::size_t p = at + 6;
    if (p < x.size() && x[p] == '>') {
      const std::size_t end = x.find('<', p + 1);
      if (end != std::string::npos) x.replace(p + 1, end - p - 1, count);
    } else if (p < x.size() && x[p] == '=' && p + 1 < x.size() && (x[p + 1] == '\'' || x[p + 1] == '"')) {
      const std::size_t end = x.find(x[p + 1], p + 2);
      if (end != std::string::npos) x.replace(p + 2, end - p - 2, count);
    }
  }
}

// Looks a destination name up in both places a PDF may keep it and returns null when neither has
// it. The result still belongs to this document, so a caller that wants to keep it elsewhere must
// clone it.
TtwPDFObject* TtwCustomPDFDocument::NamedDestination(const std::string& name) {
  // A destination may be stored directly or as the /D entry of a dictionary; callers get the inner
  // value in either case.
  auto unwrap = [&](TtwPDFObject* v) -> TtwPDFObject* {
    v = Resolve(v);
    if (auto* d = AsDict(v)) return Resolve(d->Find("/D"));
    return v;
  };
  // PDF 1.1: the catalog's /Dests dictionary, keyed by name.
  if (auto* dests = AsDict(Resolve(catalog_->Find("/Dests"))))
    if (TtwPDFObject* v = dests->Find("/" + name)) return unwrap(v);
  // Later: the /Dests name tree of /Names, keyed by string.
  auto* names = AsDict(Resolve(catalog_->Find("/Names")));
  std::vector<std::pair<TtwPDFDictObject*, int>> todo;
  if (auto* root = names ? AsDict(Resolve(names->Find("/Dests"))) : nullptr) todo.emplace_back(root, 0);
  std::size_t visits = 0;
  // The tree is searched node by node without using key limits. The caps on visits and depth make
  // the search end even when /Kids loops back on itself.
  while (!todo.empty() && ++visits < 100000) {
    auto [node, depth] = todo.back();
    todo.pop_back();
    if (auto* pairs = AsArray(Resolve(node->Find("/Names"))))
      for (std::size_t i = 0; i + 1 < pairs->Count(); i += 2)
        if (auto* key = AsString(Resolve(pairs->Get(i))); key && key->Bytes == name) return unwrap(pairs->Get(i + 1));
    if (depth < 32)
      if (auto* kids = AsArray(Resolve(node->Find("/Kids"))))
        for (auto& k : kids->Items)
          if (auto* kd = AsDict(Resolve(k.get()))) todo.emplace_back(kd, depth + 1);
  }
  return nullptr;
}

void TtwCustomPDFDocument::ResolveNamedDestinations(TtwCustomPDFDocument& source, TtwPDFObject* root) {
  // Links of pages taken from another file name destinations of that file,
  // which this document does not have: they become explicit destinations.
  std::vector<TtwPDFObject*> todo{root};
  std::unordered_set<TtwPDFObject*> seen;
  while (!todo.empty()) {
    TtwPDFObject* x = todo.back();
    todo.pop_back();
    // Objects are tracked by address, so shared or cyclic structures are handled once; past 200000
    // objects the remaining stack is drained without further work.
    if (!x || !seen.insert(x).second || seen.size() > 200000) continue;
    if (auto* ref = AsReference(x)) {
      const auto it = store_.find(ref->Key);
      // The walk stops at pages; otherwise an explicit destination would pull in the annotations
      // of other pages.
      if (it != store_.end() && !HasName(DictOf(it->second->Value.get()), "/Type", "/Page"))
        todo.push_back(it->second->Value.get());
    } else if (auto* a = AsArray(x)) {
      for (auto& i : a->Items) todo.push_back(i.get());
    } else if (auto* d = AsDict(x)) {
      for (auto& [k, v] : d->Entries) {
        // Links hold their target in /Dest and go-to actions in /D; only a string or a name there
        // is a named destination.
        if ((k == "/Dest" || k == "/D") && (AsString(v.get()) || AsName(v.get()))) {
          const std::string name = AsString(v.get()) ? AsString(v.get())->Bytes : std::string(AsName(v.get())->Value());
          // A name that does not lead to an array in source is left unchanged.
          if (TtwPDFObject* dest = source.NamedDestination(name); AsArray(dest)) {
            v = dest->Clone();
            // The new destination may refer to further objects of source. Its page reference is
            // not followed: it works if that page is in this document under its own key, and is
            // otherwise written as null.
            CopyReachable(source, v.get());
          }
          continue;
        }
        // /Parent and /P lead back up to the owning field or page and are not part of what root
        // contains.
        if (k != "/Parent" && k != "/P") todo.push_back(v.get());
      }
    }
  }
}

// Adds source's top-level form fields to this document's form, creating the form if needed. Fields
// must be indirect objects to be taken, because they are shared with the pages by reference.
void TtwCustomPDFDocument::MergeFormFields(TtwCustomPDFDocument& source, bool allPages) {
  auto* srcForm = AsDict(source.Resolve(source.catalog_->Find("/AcroForm")));
  auto* srcFields = srcForm ? AsArray(source.Resolve(srcForm->Find("/Fields"))) : nullptr;
  if (!srcFields || srcFields->Count() == 0) return;
  std::unordered_set<TtwPDFObjectKey, TtwPDFObjectKeyHash> taken(pages_.begin(), pages_.end());
  auto* form = AsDict(Resolve(catalog_->Find("/AcroForm")));
  // Default resources and appearance settings come from source only when this document has no
  // form; an existing form keeps its own.
  if (!form) {
    auto fresh = std::make_unique<TtwPDFDictObject>();
    for (const char* key : {"/DR", "/DA", "/NeedAppearances", "/Q"})
      if (TtwPDFObject* v = srcForm->Find(key)) {
        fresh->Add(key, v->Clone());
        CopyReachable(source, fresh->Find(key));
      }
    catalog_->SetValue("/AcroForm", std::move(fresh));
    form = AsDict(catalog_->Find("/AcroForm"));
  }
  auto* fields = AsArray(Resolve(form->Find("/Fields")));
  if (!fields) {
    form->SetValue("/Fields", std::make_unique<TtwPDFArrayObject>());
    fields = AsArray(form->Find("/Fields"));
  }
  // Top-level field names must be unique, since fields of the same name would count as one field.
  // The set grows with each field added, so clashes within source are caught too.
  std::unordered_set<std::string> names;
  for (auto& f : fields->Items)
    if (auto* d = AsDict(Resolve(f.get())))
      if (auto* t = AsString(d->Find("/T"))) names.insert(t->Bytes);
  for (auto& f : srcFields->Items) {
    auto* ref = AsReference(f.get());
    TtwPDFIndirectObject* io = ref ? source.Fetch(ref->Key) : nullptr;
    auto* d = io ? AsDict(io->Value.get()) : nullptr;
    if (!d) continue;
    // Fields of pages left behind stay behind.
    if (!allPages) {
      // A field without its own /P is placed by the first of its /Kids. If no page reference is
      // found at all, the field is kept.
      TtwPDFObject* p = d->Find("/P");
      if (!p)
        if (auto* kids = AsArray(source.Resolve(d->Find("/Kids"))))
          if (auto* kid = AsDict(source.Resolve(kids->Get(0)))) p = kid->Find("/P");
      if (auto* pr = AsReference(p); pr && !taken.contains(pr->Key)) continue;
    }
    // The widgets on the copied pages may have brought the field in already, in which case this
    // does nothing and the stored copy is used.
    CopyReachable(source, ref);
    const auto stored = store_.find(ref->Key);
    if (stored == store_.end()) continue;
    auto* copy = AsDict(stored->second->Value.get());
    if (auto* t = copy ? AsString(copy->Find("/T")) : nullptr) {
      // A name this document already has: the field is renamed Name2, Name3, …
      const bool utf16 = t->Bytes.size() >= 2 && t->Bytes[0] == '\xFE' && t->Bytes[1] == '\xFF';
      // In a UTF-16BE name each digit needs a zero byte before it, so 2 is added as 00 32.
      auto suffixed = [&](int n) {
        std::string out = t->Bytes;
        for (const char c : std::to_string(n)) {
          if (utf16) out += '\0';
          out += c;
        }
        return out;
      };
      std::string name = t->Bytes;
      // Each try starts from the original name, so the second clash gives Name3 and not Name23.
      for (int n = 2; names.contains(name); ++n) name = suffixed(n);
      if (name != t->Bytes) Warn("form field " + t->TextValue() + " renamed to avoid a clash");
      t->Bytes = name;
      names.insert(name);
    }
    // The reference keeps source's key, under which store_ now holds the copy.
    fields->Add(ref->Clone());
  }
}

void TtwCustomPDFDocument::AppendPages(TtwCustomPDFDocument& source, std::string_view ranges) {
  InsertPages(source, PageCount(), ranges);
}

void TtwCustomPDFDocument::InsertPagesFromFile(const std::filesystem::path& file, int position,
                                               std::string_view ranges, std::string_view password) {
  // This document lives only until the method returns, so InsertPages has to clone what it takes
  // instead of pointing into it.
  TtwPDFDocument other;
  // Set before loading, so warnings raised while reading the file reach this document's handler as
  // well.
  other.OnWarning = OnWarning;
  other.LoadFromFile(file, password);
  // A negative position means after the last page.
  InsertPages(other, position < 0 ? PageCount() : position, ranges);
}

void TtwCustomPDFDocument::AddOutlines(TtwCustomPDFDocument& source, const std::string& title) {
  auto* outlines = AsReference(source.catalog_->Find("/Outlines"));
  if (!outlines) return;
  TtwPDFIndirectObject* root = source.Fetch(outlines->Key);
  // An outline without a /First reference has no entries, so nothing is recorded for it.
  if (!root || !AsDict(root->Value.get()) || !AsReference(AsDict(root->Value.get())->Find("/First"))) return;
  CopyReachable(source, outlines);
  if (const auto it = store_.find(outlines->Key); it != store_.end())
    ResolveNamedDestinations(source, it->second->Value.get());
  // Only the title and root key are noted here; the entries are joined to the document's own
  // outline when it is saved.
  addedOutlines_.emplace_back(title, outlines->Key);
}

void TtwCustomPDFDocument::SetSaveEncryption(TtwPDFSaveEncryption mode, const TtwPDFEncryptionSettings& settings) {
  saveEncryption_ = mode;
  saveSettings_ = settings;
}

// ----- writing -----

class TtwPDFDocumentWriter {
 public:
  explicit TtwPDFDocumentWriter(TtwCustomPDFDocument& doc) : doc_(doc), random_(SystemRandomBytes()) {}

  // Builds the complete file in memory. Objects 1 to 3 are fixed; the others get numbers when a
  // reference to them is first met, so what the catalog, the information dictionary and the pages
  // cannot reach is left out. The writer is good for one call, since the numbering is kept and
  // out_ is moved away.
  std::string Write() {
    TtwCustomPDFDocument& d = doc_;
    // Must be filled before any object is numbered, because Number uses it to tell kept pages from
    // dropped ones.
    for (const auto& k : d.pages_) pageSet_.insert(k);
    SetUpEncryption();
    // The comment line of four bytes above 127 tells transfer tools that the file is binary.
    out_ = "%PDF-" + d.version_ + "\n%\xE2\xE3\xCF\xD3\n";

    // 1 catalog, 2 information, 3 page tree.
    auto catalog = d.catalog_->CloneDict();
    // A catalog /Version can override the header, which alone states the version here.
    catalog->Remove("/Version");
    catalog->SetValue("/Pages", Ref(3));
    catalog->Remove("/Parent");
    // A null result means that no outline was built, and the catalog's own /Outlines entry then
    // stays in place.
    if (auto outline = BuildOutlines(*catalog)) catalog->SetValue("/Outlines", std::move(outline));
    auto info = d.info_->CloneDict();
    info->SetValue("/Producer", std::make_unique<TtwPDFStringObject>(TtwCustomPDFDocument::kProducer));
    next_ = 4;
    // Numbering the pages before anything is written puts them first: three pages become objects
    // 4, 5 and 6.
    for (const auto& k : d.pages_) Number(k);

    WriteObject(1, *catalog);
    WriteObject(2, *info);
    TtwPDFDictObject tree;
    tree.SetName("/Type", "/Pages");
    auto kids = std::make_unique<TtwPDFArrayObject>();
    for (const auto& k : d.pages_) kids->Add(std::make_unique<TtwPDFIndirectReference>(k));
    tree.Add("/Kids", std::move(kids));
    tree.SetInteger("/Count", d.PageCount());
    WriteObject(3, tree);
    // Writing an object can queue more of them, so the loop runs until no new reference turns up.
    while (!queue_.empty()) {
      const TtwPDFObjectKey k = queue_.front();
      queue_.pop_front();
      TtwPDFIndirectObject* io = Lookup(k);
      const std::uint32_t n = numbers_[k];
      if (pageSet_.contains(k)) {
        // The new page tree is flat, so each page is pointed at object 3. This is done on a clone,
        // which leaves the document's page unchanged.
        auto page = AsDict(io->Value.get())->CloneDict();
        page->SetValue("/Parent", Ref(3));
        WriteObject(n, *page);
      } else {
        WriteObject(n, *io->Value);
      }
    }
    std::uint32_t encryptNumber = 0;
    if (encryptDict_) {
      // Taken after the queue has run empty, so this is the last number given out.
      encryptNumber = next_++;
      encrypting_ = false;  // the encryption dictionary's own strings stay plain
      WriteObject(encryptNumber, *encryptDict_);
    }
    // Cross-reference table and trailer.
    const std::size_t xref = out_.size();
    const std::uint32_t size = next_;
    // Entry 0 is the required head of the free list, which is why /Size is one more than the
    // highest object number.
    out_ += "xref\n0 " + std::to_string(size) + "\n0000000000 65535 f \n";
    for (std::uint32_t n = 1; n < size; ++n) {
      char line[24];
      // A cross-reference entry must be exactly 20 bytes, so the space before the line feed is
      // part of the format.
      std::snprintf(line, sizeof line, "%010zu 00000 n \n", offsets_[n]);
      out_ += line;
    }
    out_ += "trailer\n<< /Size " + std::to_string(size) + " /Root 1 0 R /Info 2 0 R /ID [<" + HexUpper(id0_) + "> <" +
            HexUpper(id1_) + ">]";
    if (encryptNumber) out_ += " /Encrypt " + std::to_string(encryptNumber) + " 0 R";
    out_ += " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return std::move(out_);
  }

 private:
  // Makes a reference to a number that is already final; the document id 0xFFFFFFFF tells Number
  // to return it as it stands.
  static TtwPDFObjectPtr Ref(std::uint32_t n) {
    return std::make_unique<TtwPDFIndirectReference>(TtwPDFObjectKey{0xFFFFFFFFu, n, 0});
  }

  // Chooses the file identifiers and the encryption, if any, and has to run before the first
  // object is written. When neither case below applies, encrypting_ stays false and the file is
  // written plain.
  void SetUpEncryption() {
    TtwCustomPDFDocument& d = doc_;
    std::uint8_t fresh[16];
    random_(fresh);
    // A new, unique identifier: MD5 of the name, the time, the size and random bytes.
    std::string seed = d.name_ + std::to_string(std::chrono::system_clock::now().time_since_epoch().count()) +
                       std::to_string(d.store_.size()) + std::string(reinterpret_cast<char*>(fresh), 16);
    const auto digest = TtwMD5::Digest(std::string_view(seed));
    id1_.assign(reinterpret_cast<const char*>(digest.data()), digest.size());
    id0_ = id1_;
    if (d.saveEncryption_ == TtwPDFSaveEncryption::KeepOriginal && d.security_ && d.encryptDict_) {
      // The same key, /O, /U, /P and first identifier: both passwords keep working.
      keep_ = d.security_.get();
      encryptDict_ = d.encryptDict_->CloneDict();
      // The first identifier can be an input to the encryption key, so a new one would make the
      // kept password entries useless.
      id0_ = d.fileId0_;
      encrypting_ = true;
    } else if (d.saveEncryption_ == TtwPDFSaveEncryption::Settings && d.saveSettings_.Enabled()) {
      // The same digest becomes id0_, so the key is derived from the identifier that the trailer
      // states.
      TtwFileIdentifier fid{};
      std::copy_n(digest.begin(), 16, fid.begin());
      fresh_ = std::make_unique<TtwPDFEncryption>(d.saveSettings_, fid, random_);
      // The settings yield dictionary text, which is parsed back into an object so that
      // WriteObject can write it like the others.
      const std::string text = "<<" + fresh_->EncryptDictionaryBody() + ">>";
      TtwPDFStreamReader r(text, 0);
      auto e = r.ReadObject();
      encryptDict_.reset(static_cast<TtwPDFDictObject*>(e.release()));
      encrypting_ = true;
    }
  }

  // The outline of the saved file: the document's own top-level entries,
  // then one entry per added outline (or its entries, without a title).
  TtwPDFObjectPtr BuildOutlines(TtwPDFDictObject& catalog) {
    TtwCustomPDFDocument& d = doc_;
    if (d.addedOutlines_.empty()) return nullptr;
    std::vector<TtwPDFObjectKey> top;
    // Collects the keys of an outline's top-level entries by following /First and then /Next. The
    // chain ends early at a repeated or missing entry, so a damaged list yields its readable
    // start.
    auto children = [&](const TtwPDFObjectKey& rootKey) {
      std::vector<TtwPDFObjectKey> out;
      TtwPDFIndirectObject* root = Lookup(rootKey);
      auto* rd = root ? AsDict(root->Value.get()) : nullptr;
      std::unordered_set<std::uint64_t> seen;
      for (auto* ref = rd ? AsReference(rd->Find("/First")) : nullptr; ref && out.size() < 100000;) {
        const std::uint64_t id = (std::uint64_t{ref->Key.DocumentId} << 32) | ref->Key.Number;
        if (!seen.insert(id).second) break;
        TtwPDFIndirectObject* item = Lookup(ref->Key);
        if (!item || !AsDict(item->Value.get())) break;
        out.push_back(ref->Key);
        ref = AsReference(AsDict(item->Value.get())->Find("/Next"));
      }
      return out;
    };
    const TtwPDFObjectKey newRoot{d.synthDocId_, d.synthNext_++, 0};
    // An entry of that title over the items.
    auto entryOver = [&](const std::string& title, const std::vector<TtwPDFObjectKey>& items) {
      const TtwPDFObjectKey entry{d.synthDocId_, d.synthNext_++, 0};
      auto dict = std::make_unique<TtwPDFDictObject>();
      dict->Add("/Title", TextString(title));
      dict->Add("/First", std::make_unique<TtwPDFIndirectReference>(items.front()));
      dict->Add("/Last", std::make_unique<TtwPDFIndirectReference>(items.back()));
      // A negative count marks the entry as closed: five items give -5.
      dict->SetInteger("/Count", -static_cast<std::int64_t>(items.size()));
      for (const auto& k : items)
        AsDict(Lookup(k)->Value.get())->SetValue("/Parent", std::make_unique<TtwPDFIndirectReference>(entry));
      // The first item's target: the start of that file.
      if (auto* first = AsDict(Lookup(items.front())->Value.get())) {
        if (TtwPDFObject* dest = first->Find("/Dest")) dict->Add("/Dest", dest->Clone());
        else if (TtwPDFObject* a = first->Find("/A")) dict->Add("/A", a->Clone());
      }
      d.store_[entry] = std::make_unique<TtwPDFIndirectObject>(entry, std::move(dict));
      return entry;
    };
    if (auto* own = AsReference(catalog.Find("/Outlines"))) top = children(own->Key);
    // The document's own entries are wrapped first, so they stay ahead of the added ones.
    if (!top.empty() && !d.ownOutlineTitle_.empty()) top = {entryOver(d.ownOutlineTitle_, top)};
    for (const auto& [title, rootKey] : d.addedOutlines_) {
      auto items = children(rootKey);
      if (items.empty()) continue;
      if (title.empty()) top.insert(top.end(), items.begin(), items.end());
      else top.push_back(entryOver(title, items));
    }
    if (top.empty()) return nullptr;
    // The lists were chained only within themselves, so the neighbours are linked anew. With own
    // entries A and B and an added C, B gets /Next C and C gets /Prev B, while A loses /Prev and C
    // loses /Next.
    for (std::size_t i = 0; i < top.size(); ++i) {
      auto* item = AsDict(Lookup(top[i])->Value.get());
      item->SetValue("/Parent", std::make_unique<TtwPDFIndirectReference>(newRoot));
      if (i > 0) item->SetValue("/Prev", std::make_unique<TtwPDFIndirectReference>(top[i - 1]));
      else item->Remove("/Prev");
      if (i + 1 < top.size()) item->SetValue("/Next", std::make_unique<TtwPDFIndirectReference>(top[i + 1]));
      else item->Remove("/Next");
    }
    auto root = std::make_unique<TtwPDFDictObject>();
    root->SetName("/Type", "/Outlines");
    root->Add("/First", std::make_unique<TtwPDFIndirectReference>(top.front()));
    root->Add("/Last", std::make_unique<TtwPDFIndirectReference>(top.back()));
    root->SetInteger("/Count", static_cast<std::int64_t>(top.size()));
    d.store_[newRoot] = std::make_unique<TtwPDFIndirectObject>(newRoot, std::move(root));
    // From now on this is the document's own outline: a second save writes
    // it as it is.
    d.catalog_->SetValue("/Outlines", std::make_unique<TtwPDFIndirectReference>(newRoot));
    d.addedOutlines_.clear();
    d.ownOutlineTitle_.clear();
    // The caller's catalog is a clone made earlier and does not see the change to catalog_, so it
    // needs this reference as well.
    return std::make_unique<TtwPDFIndirectReference>(newRoot);
  }

  TtwPDFIndirectObject* Lookup(const TtwPDFObjectKey& k) { return doc_.Fetch(k); }

  // The new number of a referenced object (given on first sight), or 0 when
  // it is not written: missing objects, pages not in the document,
  // cross-reference and object streams.
  std::uint32_t Number(const TtwPDFObjectKey& k) {
    if (k.DocumentId == 0xFFFFFFFFu) return k.Number;
    // A stored 0 counts as an answer too, so an object that is not written is judged only once.
    if (const auto it = numbers_.find(k); it != numbers_.end()) return it->second;
    // The loaded catalog and information dictionary are written as 1 and 2.
    if (doc_.trailer_ && k.DocumentId == doc_.docId_) {
      // Without this mapping, a reference back to the loaded catalog or information dictionary
      // would write the old object a second time.
      for (const auto& [key, number] : {std::pair{"/Root", 1u}, std::pair{"/Info", 2u}})
        if (auto* r = AsReference(doc_.trailer_->Find(key)); r && r->Key == k) return numbers_[k] = number;
    }
    TtwPDFIndirectObject* io = Lookup(k);
    std::uint32_t n = 0;
    if (io && io->Value) {
      const TtwPDFDictObject* dict = DictOf(io->Value.get());
      // The old page tree is replaced by object 3, so references to any of its nodes go there.
      if (HasName(dict, "/Type", "/Pages")) n = 3;
      else if (!pageSet_.contains(k) && HasName(dict, "/Type", "/Page")) n = 0;
      else if (HasName(dict, "/Type", "/XRef") || HasName(dict, "/Type", "/ObjStm")) n = 0;
      else {
        // The number is recorded when the object is queued, before it is written, so objects that
        // refer to each other do not queue one another again.
        n = next_++;
        queue_.push_back(k);
      }
    }
    numbers_[k] = n;
    return n;
  }

  void WriteObject(std::uint32_t n, const TtwPDFObject& value) {
    if (offsets_.size() <= n) offsets_.resize(n + 1, 0);
    offsets_[n] = out_.size();
    // Set before the value is written, because strings and streams are encrypted with the number
    // of the object that holds them.
    current_ = n;
    out_ += std::to_string(n) + " 0 obj\n";
    WriteValue(value, 0);
    out_ += "\nendobj\n";
  }

  void WriteValue(const TtwPDFObject& o, int depth) {
    switch (o.Kind()) {
      case TtwPDFObjectKind::Boolean: out_ += static_cast<const TtwPDFBooleanObject&>(o).Value ? "true" : "false"; break;
      case TtwPDFObjectKind::Integer: out_ += std::to_string(static_cast<const TtwPDFIntegerObject&>(o).Value); break;
      case TtwPDFObjectKind::Int64: out_ += std::to_string(static_cast<const TtwPDFInt64Object&>(o).Value); break;
      case TtwPDFObjectKind::Real: AppendReal(out_, static_cast<const TtwPDFRealObject&>(o).Value); break;
      case TtwPDFObjectKind::String: {
        const auto& s = static_cast<const TtwPDFStringObject&>(o);
        if (encrypting_) {
          // The original handler is used when the encryption is kept, the new one otherwise.
          // Encrypted bytes can have any value, so they are written in hexadecimal whatever form
          // the string had.
          const std::string c = keep_ ? keep_->EncryptString(s.Bytes, current_, 0, random_)
                                      : fresh_->EncryptString(s.Bytes, current_, 0);
          out_ += "<" + HexUpper(c) + ">";
        } else if (s.Hex) {
          out_ += "<" + HexUpper(s.Bytes) + ">";
        } else {
          AppendLiteral(out_, s.Bytes);
        }
        break;
      }
      case TtwPDFObjectKind::Name: out_ += static_cast<const TtwPDFNameObject&>(o).Text; break;
      case TtwPDFObjectKind::Array: {
        out_ += '[';
        for (const auto& i : static_cast<const TtwPDFArrayObject&>(o).Items) {
          // An empty slot is written as null, so the items after it keep their positions.
          if (i) WriteValue(*i, depth + 1);
          else out_ += "null";
          out_ += ' ';
        }
        out_ += ']';
        break;
      }
      case TtwPDFObjectKind::Dict: {
        out_ += "<<";
        for (const auto& [k, v] : static_cast<const TtwPDFDictObject&>(o).Entries) {
          out_ += k;
          out_ += ' ';
          if (v) WriteValue(*v, depth + 1);
          else out_ += "null";
          out_ += '\n';
        }
        out_ += ">>";
        break;
      }
      case TtwPDFObjectKind::Stream: {
        const auto& s = static_cast<const TtwPDFStreamObject&>(o);
        // Encryption works on a copy, so the document can be saved again from its plain data.
        std::string data = s.Data;
        if (encrypting_)
          data = keep_ ? keep_->EncryptStream(data, *s.Dict, current_, 0, random_)
                       : fresh_->EncryptString(data, current_, 0);
        auto dict = s.Dict->CloneDict();
        // Set after encryption, which may change the size. It also replaces a /Length that was a
        // reference, so the old length object is not pulled in.
        dict->SetInteger("/Length", static_cast<std::int64_t>(data.size()));
        WriteValue(*dict, depth + 1);
        out_ += "\nstream\n";
        out_ += data;
        // The line feed before endstream is not part of the data and is not counted in /Length.
        out_ += "\nendstream";
        break;
      }
      case TtwPDFObjectKind::Null: out_ += "null"; break;
      case TtwPDFObjectKind::Reference: {
        const std::uint32_t n = Number(static_cast<const TtwPDFIndirectReference&>(o).Key);
        // Number gives 0 for objects that are not written, and null is what a reader would take a
        // reference to a missing object for.
        out_ += n ? std::to_string(n) + " 0 R" : std::string("null");
        break;
      }
      case TtwPDFObjectKind::Indirect: {
        const auto& io = static_cast<const TtwPDFIndirectObject&>(o);
        if (io.Value) WriteValue(*io.Value, depth + 1);
        else out_ += "null";
        break;
      }
    }
  }

  TtwCustomPDFDocument& doc_;
  TtwRandomBytes random_;
  std::string out_;
  std::unordered_set<TtwPDFObjectKey, TtwPDFObjectKeyHash> pageSet_;
  // New number by key; 0 marks an object whose references are written as null.
  std::unordered_map<TtwPDFObjectKey, std::uint32_t, TtwPDFObjectKeyHash> numbers_;
  // Objects that have a number but are not yet written.
  std::deque<TtwPDFObjectKey> queue_;
  // Byte position of each object in out_, indexed by its new number, for the cross-reference
  // table.
  std::vector<std::size_t> offsets_;
  std::uint32_t next_ = 4, current_ = 0;
  std::string id0_, id1_;
  bool encrypting_ = false;
  // Borrowed from the document, which must outlive the writer. While encrypting_ is set, exactly
  // one of keep_ and fresh_ is in use.
  const TtwPDFSecurityHandler* keep_ = nullptr;
  std::unique_ptr<TtwPDFEncryption> fresh_;
  std::unique_ptr<TtwPDFDictObject> encryptDict_;
};

std::string TtwCustomPDFDocument::SaveToString() {
  // A new writer for each save, since its numbering and output serve one file. Saving can change
  // the document: pending outlines become part of it.
  TtwPDFDocumentWriter w(*this);
  return w.Write();
}

void TtwCustomPDFDocument::SaveToFile(const std::filesystem::path& file) {
  // The whole file is built before the output is opened, so an error while building it does not
  // touch the target.
  const std::string bytes = SaveToString();
  TtwOutputFile out(file);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const std::size_t n = out.Write(bytes.data() + done, bytes.size() - done);
    // A write may take only part of the data, so the loop goes on from where it stopped; 0 bytes
    // is treated as failure, as the loop would otherwise never end.
    if (n == 0) throw EWriteError("cannot write " + file.string());
    done += n;
  }
  // Reached only after every byte has been handed over.
  out.Commit();
}

}  // namespace qp
