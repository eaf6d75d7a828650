// TtwCustomPDFDocument: opening a file (header, cross-reference data,
// repair, authentication, catalog and page tree) and reading objects.
#include "pdf/reader/twCustomPDFDocument.hpp"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <iterator>

#include "pdf/reader/twPDFStreamReader.hpp"
#include "pdf/twAscii85Filter.hpp"
#include "pdf/twAsciiHexFilter.hpp"
#include "pdf/twFlateFilter.hpp"
#include "pdf/twPDFCryptErrors.hpp"
#include "pdf/twRLEFilter.hpp"

namespace qp {

namespace {

// Each Reset draws two ids, so the first document constructed gets 1 for the objects of its file
// and 2 for copied pages, and loading a file into it then moves it on to 3 and 4. The atomic
// counter keeps ids distinct when documents are reset on different threads.
std::atomic<std::uint32_t> g_nextDocumentId{1};

constexpr std::uint32_t kMaxObjectNumber = 8388607 * 16;  // far above any real file
// The visited set in ReadCrossReference stops a /Prev chain that loops; this bound stops a very
// long chain of distinct offsets.
constexpr int kMaxPrevSections = 4096;

std::uint32_t NewDocumentId() { return g_nextDocumentId.fetch_add(1); }

// Compares major and minor as numbers, so "1.10" ranks above "1.9", which a plain string
// comparison would reverse. A missing dot leaves the minor part 0. The characters are not checked
// here: both texts must hold digits and a dot only, which RaiseVersion ensures for its candidate
// by calling ValidVersion first.
int CompareVersions(const std::string& a, const std::string& b) {
  auto parts = [](const std::string& v) {
    int major = 0, minor = 0;
    const auto dot = v.find('.');
    for (std::size_t i = 0; i < v.size() && i < dot; ++i) major = major * 10 + (v[i] - '0');
    for (std::size_t i = dot + 1; dot != std::string::npos && i < v.size(); ++i) minor = minor * 10 + (v[i] - '0');
    return std::make_pair(major, minor);
  };
  const auto pa = parts(a), pb = parts(b);
  return pa < pb ? -1 : pa > pb ? 1 : 0;
}

// Replaces bytes outside 32 to 126 with a question mark, so that raw file bytes can be quoted in
// warnings and error messages.
std::string Printable(std::string_view s) {
  std::string out;
  for (const char c : s) out += (c >= 32 && c < 127) ? c : '?';
  return out;
}

// Accepts exactly three characters: "1.4" and "2.0" pass, while "1.10", "3.0" and a header cut
// short do not.
bool ValidVersion(std::string_view v) {
  return v.size() == 3 && (v[0] == '1' || v[0] == '2') && v[1] == '.' && v[2] >= '0' && v[2] <= '9';
}

// Undoes the PNG row predictors (10 to 15) of a Flate stream.
std::string UndoPngPredictor(const std::string& data, int colors, int bpc, std::int64_t columns) {
  // The parameters come from the file and decide the size of the row buffers, so they are checked
  // before anything is allocated. The column count is tied to the data present: 100 bytes of data
  // allow at most 808 columns.
  if (colors < 1 || colors > 32 || (bpc != 1 && bpc != 2 && bpc != 4 && bpc != 8 && bpc != 16) || columns < 1 ||
      columns > static_cast<std::int64_t>(data.size()) * 8 + 8)
    throw EPDFFileCorruptedError("invalid predictor parameters");
  // The predictors work on bytes, and the left neighbour is the matching byte of the previous
  // pixel: 3 bytes back for 8-bit RGB. Pixels smaller than a byte use a distance of 1. For 10
  // columns of one 1-bit component, bpp is 1 and rowLen is (10 + 7) / 8 = 2.
  const std::size_t bpp = std::max<std::size_t>(1, static_cast<std::size_t>(colors * bpc) / 8);
  const std::size_t rowLen = (static_cast<std::size_t>(columns) * static_cast<std::size_t>(colors * bpc) + 7) / 8;
  std::string out;
  std::vector<std::uint8_t> prev(rowLen, 0), row(rowLen);
  // Each row in the data is a tag byte followed by rowLen bytes, so a 300-byte row takes 301. A
  // last row that is cut short is padded with zeros for the arithmetic, but only the n bytes
  // really present are put out.
  for (std::size_t p = 0; p + 1 <= data.size(); p += rowLen + 1) {
    const auto type = static_cast<std::uint8_t>(data[p]);
    const std::size_t n = std::min(rowLen, data.size() - p - 1);
    std::fill(row.begin(), row.end(), 0);
    std::memcpy(row.data(), data.data() + p + 1, n);
    for (std::size_t i = 0; i < rowLen; ++i) {
      // The neighbours are a to the left, b above and c above left, taken from bytes already
      // restored. Outside the image they count as 0, which is why prev starts zeroed and the first
      // bpp bytes have no a or c.
      const int a = i >= bpp ? row[i - bpp] : 0, b = prev[i], c = i >= bpp ? prev[i - bpp] : 0;
      int add = 0;
      switch (type) {
        case 0: break;
        case 1: add = a; break;
        case 2: add = b; break;
        case 3: add = (a + b) / 2; break;
        case 4: {
          const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
          // Picks the neighbour nearest to a + b - c, with ties going to a, then b. With a = 10, b
          // = 20 and c = 12 the estimate is 18, the distances are 8, 2 and 6, and b is added.
          add = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
          break;
        }
        default: throw EPDFFileCorruptedError("Improper PNG algorithm tag in stream");
      }
      // The sum wraps modulo 256, as PNG filtering requires; the cast does this.
      row[i] = static_cast<std::uint8_t>(row[i] + add);
    }
    out.append(reinterpret_cast<const char*>(row.data()), n);
    prev = row;
  }
  return out;
}

}  // namespace

// What is known about the loaded bytes, dropped as one by Reset. In an XRef entry the meaning of
// the fields depends on Type: 0 is free, 1 has the byte offset in Field2 and the generation in
// Field3, 2 has the number of the containing object stream in Field2 and the index within it in
// Field3.
struct TtwCustomPDFDocument::Source {
  std::string Bytes;
  std::size_t HeaderOffset = 0;
  std::unordered_map<std::uint32_t, XRefEntry> XRef;
  std::unordered_map<std::uint32_t, ObjectStream> ObjectStreams;
  // Numbers of the objects being read at this moment. A nested request for one of them fails
  // instead of recursing, for example when the /Length of a stream refers to the stream itself.
  std::unordered_set<std::uint32_t> Loading;
  std::uint32_t EncryptNumber = 0;  // the /Encrypt object, never decrypted
  bool ObjectStreamsAllowed = false;  // only after authentication
};

// Applies the filters in the order listed, each to the output of the one before. Works on a copy
// of the data, so the stream object keeps its encoded bytes. Decryption is not done here; the data
// must already be decrypted, as it is for objects obtained through Fetch.
std::string DecodeStreamData(const TtwPDFStreamObject& stream) {
  const TtwPDFDictObject& d = *stream.Dict;
  std::vector<std::string> filters;
  std::vector<TtwPDFDictObject*> parms;
  TtwPDFObject* f = d.Find("/Filter");
  TtwPDFObject* p = d.Find("/DecodeParms");
  if (auto* n = AsName(f)) {
    filters.emplace_back(n->Text);
    parms.push_back(AsDict(p));
  } else if (auto* a = AsArray(f)) {
    auto* pa = AsArray(p);
    // Keeps parms the same length as filters, with a null entry where a filter has no parameters,
    // so that the decoding loop can use one index for both.
    for (std::size_t i = 0; i < a->Count(); ++i) {
      auto* fn = AsName(a->Get(i));
      if (!fn) throw EPDFFileCorruptedError("a filter that is not a name");
      filters.emplace_back(fn->Text);
      parms.push_back(pa ? AsDict(pa->Get(i)) : nullptr);
    }
  } else if (f && f->Kind() != TtwPDFObjectKind::Null) {
    throw EPDFFileCorruptedError("a /Filter that is neither a name nor an array");
  }
  std::string data = stream.Data;
  for (std::size_t i = 0; i < filters.size(); ++i) {
    const std::string& name = filters[i];
    if (name == "/FlateDecode" || name == "/Fl") {
      TtwFlateFilter flate;
      data = flate.DecodeString(data);
      // These are the defaults the PDF format gives for absent parameters; a lookup that finds no
      // integer is meant to leave them in place.
      std::int64_t predictor = 1, colors = 1, bpc = 8, columns = 1;
      if (auto* dp = parms[i]) {
        AsInteger(dp->Find("/Predictor"), predictor);
        AsInteger(dp->Find("/Colors"), colors);
        AsInteger(dp->Find("/BitsPerComponent"), bpc);
        AsInteger(dp->Find("/Columns"), columns);
      }
      // The values 10 to 15 are handled alike, because each row carries its own tag that names the
      // predictor really used.
      if (predictor >= 10)
        data = UndoPngPredictor(data, static_cast<int>(colors), static_cast<int>(bpc), columns);
      else if (predictor != 1)
        throw EPDFException("Unsupported filter (TIFF predictor)", ErrorKind::unsupported);
    } else if (name == "/ASCIIHexDecode" || name == "/AHx") {
      while (!data.empty() && (data.back() == '\r' || data.back() == '\n')) data.pop_back();
      // Supplies the end-of-data marker when the writer left it out, after trailing line ends have
      // been removed.
      if (data.find('>') == std::string::npos) data += '>';
      data = TtwAsciiHexFilter().DecodeString(data);
    } else if (name == "/ASCII85Decode" || name == "/A85") {
      data = TtwAscii85Filter().DecodeString(data);
    } else if (name == "/RunLengthDecode" || name == "/RL") {
      data = TtwRLEFilter().DecodeString(data);
    } else if (name == "/DCTDecode" || name == "/Crypt") {
      // passed on as it is
    } else {
      // An unknown filter ends the decoding with an error rather than returning bytes that are
      // still encoded. Image data under /DCTDecode is different: it is returned as JPEG data, so
      // [/ASCII85Decode /DCTDecode] yields the JPEG bytes.
      throw EPDFException("Unsupported filter (" + name + ")", ErrorKind::unsupported);
    }
  }
  return data;
}

TtwCustomPDFDocument::TtwCustomPDFDocument() { Reset(); }
TtwCustomPDFDocument::~TtwCustomPDFDocument() = default;

// Returns to an empty document that has a catalog and an info dictionary but no pages. Every load
// begins here and a failed one ends here. Pointers handed out by Fetch, Resolve or PageDict point
// into store_ and dangle after this call.
void TtwCustomPDFDocument::Reset() {
  // Fresh ids keep keys of the previous content from matching objects of the next one. The
  // separate id for copied pages lets synthNext_ count from 1 without colliding with object
  // numbers of the file.
  docId_ = NewDocumentId();
  synthDocId_ = NewDocumentId();
  synthNext_ = 1;
  src_.reset();
  security_.reset();
  store_.clear();
  pages_.clear();
  trailer_.reset();
  catalog_ = std::make_unique<TtwPDFDictObject>();
  catalog_->SetName("/Type", "/Catalog");
  info_ = std::make_unique<TtwPDFDictObject>();
  encryptDict_.reset();
  fileId0_.clear();
  version_ = headerVersion_ = "1.4";
  loaded_ = false;
  repaired_ = false;
  saveEncryption_ = TtwPDFSaveEncryption::KeepOriginal;
  saveSettings_ = TtwPDFEncryptionSettings();
  addedOutlines_.clear();
  ownOutlineTitle_.clear();
}

void TtwCustomPDFDocument::Warn(const std::string& text) {
  if (OnWarning) OnWarning(text);
}

// The version only ever goes up: with 1.4 in the header, a catalog entry of 1.7 wins and one of
// 1.3 is ignored. Malformed text is ignored too.
void TtwCustomPDFDocument::RaiseVersion(const std::string& v) {
  if (ValidVersion(v) && CompareVersions(v, version_) > 0) version_ = v;
}

// Reads the whole file into memory and hands it to LoadFromMemory. The failures found here also
// reset the document, so content from an earlier load does not survive a failed one.
void TtwCustomPDFDocument::LoadFromFile(const std::filesystem::path& file, std::string_view password) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    Reset();
    throw EFOpenError("Cannot open " + file.string());
  }
  in.seekg(0, std::ios::end);
  const auto size = static_cast<std::streamoff>(in.tellg());
  // The size is checked before the buffer is allocated, so an oversized file costs no memory.
  if (size < 0 || static_cast<std::uint64_t>(size) > kMaxFileSize) {
    Reset();
    throw EPDFException("File too large: " + file.string(), ErrorKind::limit);
  }
  in.seekg(0);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  in.read(bytes.data(), size);
  if (!in) {
    Reset();
    throw EFOpenError("Cannot read " + file.string());
  }
  LoadFromMemory(std::move(bytes), password, file.filename().string());
}

// All or nothing: any exception from Load, a wrong password included, resets the document and is
// passed on, so a caller never sees a half-read file. To try another password the caller has to
// load the bytes again. The name is kept after a failure.
void TtwCustomPDFDocument::LoadFromMemory(std::string bytes, std::string_view password, std::string name) {
  Reset();
  name_ = std::move(name);
  try {
    Load(std::move(bytes), password);
  } catch (...) {
    auto keep = name_;
    Reset();
    name_ = keep;
    throw;
  }
}

// The order of the steps matters. The cross-reference data must be in place before Authenticate
// can find the /Encrypt object, and objects inside object streams can be read only after
// authentication. That is why a repair has two halves, Repair before Authenticate and
// RepairObjectStreams after it.
void TtwCustomPDFDocument::Load(std::string bytes, std::string_view password) {
  src_ = std::make_unique<Source>();
  src_->Bytes = std::move(bytes);
  ReadHeader();
  bool chainOk = true;
  try {
    ReadCrossReference();
  } catch (const EPDFException& e) {
    Warn(std::string("cross-reference data unreadable (") + e.what() + ")");
    chainOk = false;
  } catch (const EFilterError& e) {
    Warn(std::string("cross-reference stream unreadable (") + e.what() + ")");
    chainOk = false;
  }
  // A chain that was read without error can still be useless, so the root reference and the
  // offsets are checked as well before the data is relied on.
  if (!chainOk || !trailer_ || !AsReference(trailer_->Find("/Root")) || !XRefLooksRight()) Repair();
  Authenticate(password);
  if (repaired_) RepairObjectStreams();
  try {
    ReadCatalog();
  } catch (const EPDFFileCorruptedError& e) {
    // One repair is tried at most: if the file was already repaired, a bad catalog is final.
    // Otherwise the pages and objects read through the old offsets are dropped first, since Fetch
    // would go on returning the stored objects.
    if (repaired_) throw;
    Warn(std::string("the document catalog is unreadable (") + e.what() + ")");
    pages_.clear();
    store_.clear();
    Repair();
    RepairObjectStreams();
    ReadCatalog();
  }
  loaded_ = true;
}

void TtwCustomPDFDocument::ReadHeader() {
  const std::string& b = src_->Bytes;
  // The header may follow other bytes but has to begin within the first 1024. Its position becomes
  // HeaderOffset, which is added to the offsets read from the file.
  const std::size_t at = b.substr(0, 1024).find("%PDF-");
  if (at == std::string::npos) {
    // Viewers open files whose header is missing or damaged when their
    // body is PDF; anything without objects is not a PDF at all.
    if (b.find(" obj") == std::string::npos && b.find("\nobj") == std::string::npos)
      throw EInvalidHeader("Invalid PDF Header (" + Printable(b.substr(0, std::min<std::size_t>(7, b.size()))) + ")");
    Warn("the file has no PDF header; read as PDF 1.2");
    headerVersion_ = "1.2";
    return;
  }
  src_->HeaderOffset = at;
  const std::string v = b.substr(at + 5, 3);
  if (!ValidVersion(v)) {
    Warn("unreadable version in the PDF header (" + Printable(b.substr(at, 8)) + "); read as PDF 1.2");
    headerVersion_ = "1.2";
    return;
  }
  headerVersion_ = version_ = v;
}

// Starts at the last "startxref" of the file, which belongs to the newest update, and follows
// /Prev towards older sections. The result is src_->XRef and trailer_. Errors are thrown to Load,
// which turns them into a repair.
void TtwCustomPDFDocument::ReadCrossReference() {
  const std::string& b = src_->Bytes;
  const std::size_t sx = b.rfind("startxref");
  if (sx == std::string::npos) throw ECrossReferenceError("Error reading document. Unable to read offset");
  TtwPDFStreamReader r(b, docId_);
  // Skips the 9 characters of "startxref" to reach the number behind it.
  r.Seek(sx + 9);
  const auto start = ParseUnsigned(r.ReadToken());
  if (!start) throw ECrossReferenceError("Error reading document. Unable to read offset");

  std::unordered_set<std::uint64_t> visited;
  std::uint64_t offset = *start;
  for (int sections = 0;; ++sections) {
    // A loop is no error: the sections read so far are kept.
    if (!visited.insert(offset).second) {
      Warn("the /Prev chain of the cross-reference sections loops; reading stopped there");
      break;
    }
    if (sections >= kMaxPrevSections) throw ECrossReferenceError("too many cross-reference sections");
    // Offsets count from the header; some writers count from the file's start.
    std::size_t pos = static_cast<std::size_t>(std::min<std::uint64_t>(offset + src_->HeaderOffset, b.size()));
    // A section begins either with the word "xref" or, for a cross-reference stream, with an
    // object header such as "12 0 obj".
    auto isSection = [&](std::size_t p) {
      if (p >= b.size()) return false;
      if (b.compare(p, 4, "xref") == 0) return true;
      TtwPDFStreamReader h(b, docId_);
      h.Seek(p);
      return h.ReadObjectHeader().has_value();
    };
    // With the header at 20 and an offset of 500, position 520 is tried first and then 500. The
    // choice is made anew for each section.
    if (!isSection(pos) && src_->HeaderOffset && isSection(offset)) pos = static_cast<std::size_t>(offset);
    if (!isSection(pos)) throw ECrossReferenceError("no cross-reference section at offset " + std::to_string(offset));

    std::unordered_map<std::uint32_t, XRefEntry> local;
    std::unique_ptr<TtwPDFDictObject> trailer;
    if (b.compare(pos, 4, "xref") == 0) {
      trailer = ReadXRefTable(pos + 4, local);
      std::int64_t stm = 0;
      // A missing, zero or negative /XRefStm, or one beyond the end of the file, is passed over.
      if (AsInteger(trailer->Find("/XRefStm"), stm) && stm > 0 &&
          static_cast<std::uint64_t>(stm) + src_->HeaderOffset < b.size()) {
        // A hybrid file: the stream lists what the table leaves out or marks free.
        std::unordered_map<std::uint32_t, XRefEntry> extra;
        try {
          ReadXRefStream(static_cast<std::size_t>(stm) + src_->HeaderOffset, extra);
        } catch (const EPDFException& e) {
          Warn(std::string("the /XRefStm of a hybrid file is unreadable (") + e.what() + ")");
        }
        for (const auto& [n, e] : extra) {
          auto it = local.find(n);
          // Entries in use in the table win over the stream; only absent or free ones are filled
          // in.
          if (it == local.end() || it->second.Type == 0) local[n] = e;
        }
      }
    } else {
      trailer = ReadXRefStream(pos, local);
    }
    // Sections are read newest first and emplace leaves an existing number alone. If object 7 was
    // rewritten by an update, the entry from the update is stored first and the one found through
    // /Prev is dropped.
    for (const auto& [n, e] : local) src_->XRef.emplace(n, e);  // newer sections win
    if (!trailer_) {
      trailer_ = trailer->CloneDict();
    } else {
      // The newest trailer is copied whole; older ones only supply these four entries where they
      // are still missing.
      for (const char* key : {"/Root", "/Info", "/ID", "/Encrypt"})
        if (!trailer_->Find(key) && trailer->Find(key)) trailer_->SetValue(key, trailer->Find(key)->Clone());
    }
    std::int64_t prev = 0;
    if (!AsInteger(trailer->Find("/Prev"), prev) || prev < 0) break;
    offset = static_cast<std::uint64_t>(prev);
  }
}

// Reads the subsections that follow the word "xref" up to the trailer dictionary, which is
// returned. The caller has already skipped "xref". Reaching the end of the file without a trailer
// is an error.
std::unique_ptr<TtwPDFDictObject> TtwCustomPDFDocument::ReadXRefTable(
    std::size_t pos, std::unordered_map<std::uint32_t, XRefEntry>& out) {
  const std::string& b = src_->Bytes;
  TtwPDFStreamReader r(b, docId_);
  r.Seek(pos);
  for (;;) {
    r.SkipWhitespace();
    if (r.AtEnd()) throw ECrossReferenceError("cross-reference table without trailer");
    if (b.compare(r.Position(), 7, "trailer") == 0) {
      r.Seek(r.Position() + 7);
      auto t = r.ReadObject();
      if (t->Kind() != TtwPDFObjectKind::Dict) throw ECrossReferenceError("trailer is not a dictionary");
      return std::unique_ptr<TtwPDFDictObject>(static_cast<TtwPDFDictObject*>(t.release()));
    }
    const auto first = ParseUnsigned(r.ReadToken());
    const auto count = ParseUnsigned(r.ReadToken());
    // The limits are checked before the loop starts. With 180 bytes left, a count above 180 / 18 +
    // 1 = 11 is refused.
    if (!first || !count) throw ECrossReferenceError("bad cross-reference subsection header");
    // Every entry takes at least 18 bytes: the count is bounded by what is left.
    if (*count > (b.size() - r.Position()) / 18 + 1 || *first > kMaxObjectNumber ||
        *first + *count > kMaxObjectNumber)
      throw EPDFFileCorruptedError("cross-reference subsection of " + std::to_string(*count) +
                                   " entries in a file of " + std::to_string(b.size()) + " bytes");
    for (std::uint64_t i = 0; i < *count; ++i) {
      const auto off = ParseUnsigned(r.ReadToken());
      const auto gen = ParseUnsigned(r.ReadToken());
      const std::string_view type = r.ReadToken();
      if (!off || !gen || (type != "n" && type != "f")) throw ECrossReferenceError("bad cross-reference entry");
      XRefEntry e;
      e.Type = type == "n" ? 1 : 0;
      e.Field2 = *off;
      e.Field3 = static_cast<std::uint32_t>(std::min<std::uint64_t>(*gen, 65535));
      // An entry marked as in use at offset 0 is treated as free, so that XRefLooksRight does not
      // reject the whole table because of it.
      if (e.Type == 1 && *off == 0) e.Type = 0;
      out.emplace(static_cast<std::uint32_t>(*first + i), e);
    }
  }
}

// Reads a cross-reference stream, whose rows hold the same data as a table in binary form, and
// returns a copy of its dictionary to serve as the trailer. The object is read directly at the
// position and is not decrypted, since this happens before authentication.
std::unique_ptr<TtwPDFDictObject> TtwCustomPDFDocument::ReadXRefStream(
    std::size_t pos, std::unordered_map<std::uint32_t, XRefEntry>& out) {
  TtwPDFStreamReader r(src_->Bytes, docId_);
  r.Seek(pos);
  auto obj = r.ReadIndirectObject([this](const TtwPDFObjectKey& k) { return ResolveLength(k); });
  auto* s = AsStream(obj->Value.get());
  if (!s) throw ECrossReferenceError("cross-reference stream expected at offset " + std::to_string(pos));
  const TtwPDFDictObject& d = *s->Dict;
  auto* w = AsArray(d.Find("/W"));
  if (!w || w->Count() != 3) throw ECrossReferenceError("cross-reference stream without /W");
  int width[3];
  std::size_t rowWidth = 0;
  for (int i = 0; i < 3; ++i) {
    std::int64_t v = 0;
    // A field is collected in 64 bits, so a width above 8 could not be held.
    if (!AsInteger(w->Get(static_cast<std::size_t>(i)), v) || v < 0 || v > 8)
      throw EPDFFileCorruptedError("cross-reference stream with a field width of " + std::to_string(v));
    width[i] = static_cast<int>(v);
    rowWidth += static_cast<std::size_t>(v);
  }
  // The row width is used as a divisor just below, so it must not be 0.
  if (rowWidth == 0) throw EPDFFileCorruptedError("cross-reference stream with rows of no bytes");
  const std::string data = DecodeStreamData(*s);
  const std::size_t rows = data.size() / rowWidth;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> sections;
  if (auto* index = AsArray(d.Find("/Index"))) {
    // /Index is a list of pairs of first number and count: [3 2 10 1] describes objects 3, 4 and
    // 10. Without it the rows describe the numbers from 0 up to /Size.
    for (std::size_t i = 0; i + 1 < index->Count(); i += 2) {
      std::int64_t a = 0, c = 0;
      if (!AsInteger(index->Get(i), a) || !AsInteger(index->Get(i + 1), c) || a < 0 || c < 0)
        throw EPDFFileCorruptedError("cross-reference stream with a bad /Index");
      sections.emplace_back(a, c);
    }
  } else {
    std::int64_t size = 0;
    AsInteger(d.Find("/Size"), size);
    sections.emplace_back(0, std::max<std::int64_t>(size, 0));
  }
  // Runs on across the subsections, because their rows follow each other in the data without a
  // gap.
  std::size_t row = 0;
  for (const auto& [first, count] : sections) {
    if (first > kMaxObjectNumber || count > kMaxObjectNumber || first + count > kMaxObjectNumber)
      throw EPDFFileCorruptedError("cross-reference stream /Index beyond any object number");
    // Entries beyond the data are ignored: counts are bounded by the bytes present.
    for (std::uint64_t i = 0; i < count && row < rows; ++i, ++row) {
      const auto* p = reinterpret_cast<const unsigned char*>(data.data()) + row * rowWidth;
      // Fields are big-endian. With /W [1 2 1] the row 01 02 5A 00 gives type 1, offset 0x025A =
      // 602 and generation 0.
      std::uint64_t f[3] = {0, 0, 0};
      for (int k = 0; k < 3; ++k)
        for (int j = 0; j < width[k]; ++j) f[k] = (f[k] << 8) | *p++;
      // A type field of width 0 is not stored at all and means type 1, an ordinary object. The
      // later test turns types above 2 into free entries.
      if (width[0] == 0) f[0] = 1;
      XRefEntry e;
      e.Type = f[0] <= 2 ? static_cast<std::uint8_t>(f[0]) : 0;
      e.Field2 = f[1];
      e.Field3 = static_cast<std::uint32_t>(std::min<std::uint64_t>(f[2], 0xFFFFFFFFu));
      out.emplace(static_cast<std::uint32_t>(first + i), e);
    }
  }
  return d.CloneDict();
}

// Checks that an object header with the right number stands at the offset of every type 1 entry. A
// single miss makes Load repair the file. Entries in object streams are not checked here;
// LoadFromFile deals with a wrong index when it reads them.
bool TtwCustomPDFDocument::XRefLooksRight() {
  const std::string& b = src_->Bytes;
  TtwPDFStreamReader r(b, docId_);
  for (const auto& [n, e] : src_->XRef) {
    if (e.Type != 1) continue;
    if (e.Field2 + src_->HeaderOffset >= b.size()) return false;
    r.Seek(static_cast<std::size_t>(e.Field2 + src_->HeaderOffset));
    const auto h = r.ReadObjectHeader();
    if (!h || h->first != n) {
      if (src_->HeaderOffset) {  // offsets from the file's start
        r.Seek(static_cast<std::size_t>(e.Field2));
        const auto h2 = r.ReadObjectHeader();
        if (h2 && h2->first == n) continue;
      }
      return false;
    }
  }
  return true;
}

// Rebuilds XRef and the trailer from the bytes alone, ignoring what the cross-reference data said.
// Only objects standing directly in the file are found here; RepairObjectStreams adds the others.
// Throws when no reference to a catalog can be established.
void TtwCustomPDFDocument::Repair() {
  Warn("the cross-reference data is damaged; the file was repaired by scanning it for objects");
  repaired_ = true;
  const std::string& b = src_->Bytes;
  src_->XRef.clear();
  src_->HeaderOffset = 0;  // offsets found by scanning are absolute
  TtwPDFStreamReader r(b, docId_);
  std::size_t q = 0;
  while ((q = b.find("obj", q)) != std::string::npos) {
    // Back over "n g " before "obj".
    std::size_t p = q;
    auto back = [&](bool digits) {
      const std::size_t e = p;
      if (digits) while (p > 0 && std::isdigit(static_cast<unsigned char>(b[p - 1]))) --p;
      else while (p > 0 && TtwPDFStreamReader::IsWhite(static_cast<unsigned char>(b[p - 1]))) --p;
      return p != e;
    };
    // For "12 0 obj" this walks back over the blank, the 0, the blank and the 12, leaving p at the
    // start of the number. "endobj" fails at once, because no white space stands before its "obj".
    if (back(false) && back(true) && back(false) && back(true)) {
      r.Seek(p);
      // Reading forward again must end exactly behind this "obj"; otherwise the digits do not form
      // its header.
      if (const auto h = r.ReadObjectHeader(); h && r.Position() == q + 3) {
        XRefEntry e;
        e.Type = 1;
        e.Field2 = p;
        e.Field3 = h->second;
        src_->XRef[h->first] = e;  // later definitions win, as in incremental updates
      }
    }
    q += 3;
  }
  // Trailers, newest first.
  std::unique_ptr<TtwPDFDictObject> merged;
  std::size_t t = b.size();
  // Searching backwards meets the last trailer first. It is copied whole, and earlier ones fill in
  // only the entries it lacks. A trailer that cannot be parsed is passed over.
  while (t > 0 && (t = b.rfind("trailer", t - 1)) != std::string::npos) {
    r.Seek(t + 7);
    try {
      auto d = r.ReadObject();
      if (auto* dict = AsDict(d.get())) {
        if (!merged) merged = dict->CloneDict();
        for (const char* key : {"/Root", "/Info", "/ID", "/Encrypt"})
          if (!merged->Find(key) && dict->Find(key)) merged->SetValue(key, dict->Find(key)->Clone());
      }
    } catch (const EPDFException&) {
    }
    if (t == 0) break;
  }
  // Cross-reference streams carry the trailer entries too; the catalog is
  // the last resort.
  std::vector<std::pair<std::uint64_t, std::uint32_t>> byOffset;
  for (const auto& [n, e] : src_->XRef) byOffset.emplace_back(e.Field2, n);
  // Sorting through reverse iterators gives descending offsets, so the objects nearest the end of
  // the file are tried first.
  std::sort(byOffset.rbegin(), byOffset.rend());
  for (const auto& [off, n] : byOffset) {
    // The search ends as soon as some trailer, cross-reference stream or catalog has supplied a
    // /Root.
    if (merged && merged->Find("/Root")) break;
    r.Seek(static_cast<std::size_t>(off));
    try {
      auto o = r.ReadIndirectObject({});
      auto* d = DictOf(o->Value.get());
      if (HasName(d, "/Type", "/XRef")) {
        if (!merged) merged = std::make_unique<TtwPDFDictObject>();
        for (const char* key : {"/Root", "/Info", "/ID", "/Encrypt"})
          if (!merged->Find(key) && d->Find(key)) merged->SetValue(key, d->Find(key)->Clone());
      } else if (HasName(d, "/Type", "/Catalog")) {
        if (!merged) merged = std::make_unique<TtwPDFDictObject>();
        merged->SetValue("/Root", std::make_unique<TtwPDFIndirectReference>(TtwPDFObjectKey{docId_, n, 0}));
      }
    } catch (const EPDFException&) {
    }
  }
  if (!merged) merged = std::make_unique<TtwPDFDictObject>();
  // A /Root that does not lead to a catalog with pages is replaced by the
  // last catalog object found.
  auto isCatalog = [&](std::uint32_t n) {
    const auto it = src_->XRef.find(n);
    if (it == src_->XRef.end()) return false;
    r.Seek(static_cast<std::size_t>(it->second.Field2));
    try {
      auto o = r.ReadIndirectObject({});
      auto* d = DictOf(o->Value.get());
      // Having /Pages is enough here; the /Type entry is tested by the search below, not for the
      // root the trailer names.
      return d && d->Find("/Pages") != nullptr;
    } catch (const EPDFException&) {
      return false;
    }
  };
  auto* root = AsReference(merged->Find("/Root"));
  if (!root || !isCatalog(root->Key.Number)) {
    for (const auto& [off, n] : byOffset) {
      r.Seek(static_cast<std::size_t>(off));
      try {
        auto o = r.ReadIndirectObject({});
        if (HasName(DictOf(o->Value.get()), "/Type", "/Catalog") && isCatalog(n)) {
          merged->SetValue("/Root", std::make_unique<TtwPDFIndirectReference>(TtwPDFObjectKey{docId_, n, 0}));
          break;
        }
      } catch (const EPDFException&) {
      }
    }
  }
  // If the search finds nothing better, an existing /Root reference stays, even though its object
  // was not found by the scan: the catalog may lie in an object stream, which is not indexed until
  // RepairObjectStreams runs.
  if (!AsReference(merged->Find("/Root"))) throw EPDFFileCorruptedError("no document catalog found");
  trailer_ = std::move(merged);
}

void TtwCustomPDFDocument::RepairObjectStreams() {
  // Objects kept only in object streams: their numbers come from each
  // stream's own index.
  std::vector<std::uint32_t> candidates;
  // The numbers are copied out first, because the loop below adds entries to XRef and that could
  // invalidate an iteration over it. Sorting makes the result independent of the hash order.
  for (const auto& [n, e] : src_->XRef)
    if (e.Type == 1) candidates.push_back(n);
  std::sort(candidates.begin(), candidates.end());
  for (const std::uint32_t n : candidates) {
    TtwPDFStreamReader r(src_->Bytes, docId_);
    r.Seek(static_cast<std::size_t>(src_->XRef[n].Field2));
    if (const auto h = r.ReadObjectHeader(); !h) continue;
    r.SkipWhitespace();
    // The dictionary is parsed alone to learn the type, so the data of other streams is not read
    // or decoded.
    if (src_->Bytes.compare(r.Position(), 2, "<<") != 0) continue;
    std::unique_ptr<TtwPDFObject> d;
    try {
      d = r.ReadObject();
    } catch (const EPDFException&) {
      continue;
    }
    if (!HasName(AsDict(d.get()), "/Type", "/ObjStm")) continue;
    const ObjectStream* os = GetObjectStream(n);
    if (!os) continue;
    for (std::size_t i = 0; i < os->Members.size(); ++i)
      if (!src_->XRef.contains(os->Members[i].first))
        src_->XRef[os->Members[i].first] = XRefEntry{2, n, static_cast<std::uint32_t>(i)};
  }
}

// Sets up decryption when the trailer has an /Encrypt entry and opens the way to object streams,
// which stay closed until then. An empty password is tried like any other, and decides only the
// wording of the error when it fails.
void TtwCustomPDFDocument::Authenticate(std::string_view password) {
  TtwPDFObject* enc = trailer_->Find("/Encrypt");
  if (!enc || enc->Kind() == TtwPDFObjectKind::Null) {
    src_->ObjectStreamsAllowed = true;
    return;
  }
  if (auto* ref = AsReference(enc)) src_->EncryptNumber = ref->Key.Number;
  std::unordered_set<std::uint32_t> seen;
  // The dictionary is resolved while security_ is still null, so its strings are read as they
  // stand in the file. They are what the handler needs to check the password and must not be
  // decrypted themselves.
  auto resolved = ResolveDeep(enc, 0, seen);
  auto* dict = AsDict(resolved.get());
  if (!dict) throw EPDFFileCorruptedError("the /Encrypt entry is not a dictionary");
  if (auto* id = AsArray(trailer_->Find("/ID")))
    if (auto* s = AsString(id->Get(0))) fileId0_ = s->Bytes;
  security_ = std::make_unique<TtwPDFSecurityHandler>(*dict, fileId0_);
  // Ownership moves to encryptDict_ but the dictionary stays at the same address.
  encryptDict_.reset(static_cast<TtwPDFDictObject*>(resolved.release()));
  if (!security_->Authenticate(password)) {
    throw EPDFPasswordError(password.empty() ? "The file is encrypted and needs a password"
                                             : "The password is not correct");
  }
  src_->ObjectStreamsAllowed = true;
}

// Supplies an indirect /Length while a stream is being read. No value is returned when the length
// object is itself being read, is unknown, is not an integer or lies in an object stream before
// authentication; the stream reader then has to do without it.
std::optional<std::int64_t> TtwCustomPDFDocument::ResolveLength(const TtwPDFObjectKey& key) {
  if (!src_ || src_->Loading.contains(key.Number)) return std::nullopt;
  const auto it = src_->XRef.find(key.Number);
  if (it == src_->XRef.end()) return std::nullopt;
  if (it->second.Type == 2 && !src_->ObjectStreamsAllowed) return std::nullopt;
  TtwPDFIndirectObject* o = Fetch(key);
  std::int64_t v = 0;
  if (o && AsInteger(o->Value.get(), v)) return v;
  return std::nullopt;
}

// Returns an independent copy in which references in arrays and dictionaries are replaced by
// copies of their targets; missing targets become null objects. Streams are cloned without
// following references in their dictionaries.
TtwPDFObjectPtr TtwCustomPDFDocument::ResolveDeep(TtwPDFObject* o, int depth, std::unordered_set<std::uint32_t>& seen) {
  if (depth > 32) throw EPDFFileCorruptedError("objects nested too deeply");
  if (!o) return std::make_unique<TtwPDFNullObject>();
  if (auto* ref = AsReference(o)) {
    // Holds only the references on the current path. The number is erased on the way back, so two
    // entries may share one object, while an object that leads back to itself is an error.
    if (!seen.insert(ref->Key.Number).second) throw EPDFFileCorruptedError("a cycle of references");
    TtwPDFIndirectObject* io = Fetch(ref->Key);
    auto r = ResolveDeep(io ? io->Value.get() : nullptr, depth + 1, seen);
    seen.erase(ref->Key.Number);
    return r;
  }
  if (auto* a = AsArray(o)) {
    auto out = std::make_unique<TtwPDFArrayObject>();
    for (auto& i : a->Items) out->Add(ResolveDeep(i.get(), depth + 1, seen));
    return out;
  }
  if (auto* d = AsDict(o)) {
    auto out = std::make_unique<TtwPDFDictObject>();
    for (auto& [k, v] : d->Entries) out->Add(k, ResolveDeep(v.get(), depth + 1, seen));
    return out;
  }
  return o->Clone();
}

// Decrypts the strings and stream data of one object in place, under the number and generation of
// the enclosing indirect object. It must run once per object; a second pass would garble the data.
void TtwCustomPDFDocument::DecryptObject(TtwPDFObject* o, std::uint32_t n, std::uint16_t g) {
  // Iterative: arrays and dictionaries are bounded in depth by the parser.
  std::vector<TtwPDFObject*> todo{o};
  while (!todo.empty()) {
    TtwPDFObject* x = todo.back();
    todo.pop_back();
    if (!x) continue;
    if (auto* s = AsString(x)) {
      s->Bytes = security_->DecryptString(s->Bytes, n, g);
    } else if (auto* a = AsArray(x)) {
      for (auto& i : a->Items) todo.push_back(i.get());
    } else if (auto* d = AsDict(x)) {
      for (auto& [k, v] : d->Entries) todo.push_back(v.get());
    } else if (auto* st = AsStream(x)) {
      // The data goes first, while the stream's dictionary is as it was read; the strings in the
      // dictionary follow when it is taken from the list.
      st->Data = security_->DecryptStream(st->Data, *st->Dict, n, g);
      todo.push_back(st->Dict.get());
    }
  }
}

// Reads one object from the bytes without storing it; Fetch does the storing. Returns null for
// free or unknown numbers, for an object already being read and for one that cannot be found at
// its place.
std::unique_ptr<TtwPDFIndirectObject> TtwCustomPDFDocument::LoadFromFile(std::uint32_t number,
                                                                         std::uint16_t generation, bool decrypt) {
  const auto it = src_->XRef.find(number);
  if (it == src_->XRef.end() || it->second.Type == 0) return nullptr;
  const XRefEntry e = it->second;
  if (src_->Loading.contains(number)) return nullptr;
  src_->Loading.insert(number);
  // Takes the number out of Loading on every way out, exceptions included; otherwise the object
  // would stay unreadable.
  struct Done {
    Source* s;
    std::uint32_t n;
    ~Done() { s->Loading.erase(n); }
  } done{src_.get(), number};

  if (e.Type == 1) {
    std::size_t pos = static_cast<std::size_t>(std::min<std::uint64_t>(e.Field2 + src_->HeaderOffset, src_->Bytes.size()));
    TtwPDFStreamReader r(src_->Bytes, docId_);
    r.Seek(pos);
    auto h = r.ReadObjectHeader();
    // The same second try as for the sections: offsets may count from the start of the file
    // instead of the header.
    if ((!h || h->first != number) && src_->HeaderOffset) {
      pos = static_cast<std::size_t>(std::min<std::uint64_t>(e.Field2, src_->Bytes.size()));
      r.Seek(pos);
      h = r.ReadObjectHeader();
    }
    if (!h || h->first != number) {
      Warn("object " + std::to_string(number) + " is not where the cross-reference data says");
      return nullptr;
    }
    r.Seek(pos);
    auto obj = r.ReadIndirectObject([this](const TtwPDFObjectKey& k) { return ResolveLength(k); });
    obj->Key = TtwPDFObjectKey{docId_, number, generation};
    // Uses the generation from the object header in the file, not the one in the reference, since
    // the key depends on what the object was written with.
    if (decrypt && security_ && security_->Authenticated() && number != src_->EncryptNumber)
      DecryptObject(obj->Value.get(), number, h->second);
    return obj;
  }
  // In an object stream: only after authentication, and never nested.
  if (!src_->ObjectStreamsAllowed) return nullptr;
  // Nothing is decrypted on this path: the strings were covered by the encryption of the object
  // stream as a whole, which Fetch undid when GetObjectStream asked for it.
  const auto sn = static_cast<std::uint32_t>(std::min<std::uint64_t>(e.Field2, 0xFFFFFFFFu));
  const ObjectStream* os = GetObjectStream(sn);
  if (!os) return nullptr;
  std::size_t index = e.Field3;
  // The index is only a hint. If it points to another object, the stream's own list is searched by
  // number, and the last match is taken.
  if (index >= os->Members.size() || os->Members[index].first != number) {
    index = os->Members.size();
    for (std::size_t i = 0; i < os->Members.size(); ++i)
      if (os->Members[i].first == number) index = i;
    if (index == os->Members.size()) return nullptr;
  }
  TtwPDFStreamReader r(os->Data, docId_);
  // Member offsets count from /First, not from the start of the data.
  r.Seek(os->First + os->Members[index].second);
  auto value = r.ReadObject();
  return std::make_unique<TtwPDFIndirectObject>(TtwPDFObjectKey{docId_, number, generation}, std::move(value));
}

// Decodes an object stream once and keeps its data and member list for later calls. The pointer
// stays valid when more streams are added, because unordered_map does not move its elements.
const TtwCustomPDFDocument::ObjectStream* TtwCustomPDFDocument::GetObjectStream(std::uint32_t number) {
  if (const auto it = src_->ObjectStreams.find(number); it != src_->ObjectStreams.end()) return &it->second;
  const auto xe = src_->XRef.find(number);
  // Requiring type 1 rules out an object stream stored inside another one, and with it endless
  // recursion.
  if (xe == src_->XRef.end() || xe->second.Type != 1) return nullptr;
  TtwPDFIndirectObject* o = Fetch(TtwPDFObjectKey{docId_, number, static_cast<std::uint16_t>(xe->second.Field3)});
  auto* s = o ? AsStream(o->Value.get()) : nullptr;
  if (!s) return nullptr;
  ObjectStream os;
  try {
    os.Data = DecodeStreamData(*s);
  } catch (const EPDFException& e) {
    Warn("object stream " + std::to_string(number) + " unreadable (" + e.what() + ")");
    return nullptr;
  } catch (const EFilterError& e) {
    Warn("object stream " + std::to_string(number) + " unreadable (" + e.what() + ")");
    return nullptr;
  }
  std::int64_t n = 0, first = 0;
  AsInteger(s->Dict->Find("/N"), n);
  AsInteger(s->Dict->Find("/First"), first);
  // A member needs at least a number and an offset, so /N is bounded by the size: 100 bytes allow
  // at most 51 members.
  if (n < 0 || first < 0 || static_cast<std::uint64_t>(first) > os.Data.size() ||
      static_cast<std::uint64_t>(n) > os.Data.size() / 2 + 1)
    throw EPDFFileCorruptedError("object stream " + std::to_string(number) + " with /N " + std::to_string(n) +
                                 " and /First " + std::to_string(first) + " in " + std::to_string(os.Data.size()) +
                                 " bytes");
  os.First = static_cast<std::size_t>(first);
  TtwPDFStreamReader r(os.Data, docId_);
  for (std::int64_t i = 0; i < n; ++i) {
    const auto num = ParseUnsigned(r.ReadToken());
    const auto off = ParseUnsigned(r.ReadToken());
    // Stops at the first bad pair but keeps the members before it.
    if (!num || !off || *num > kMaxObjectNumber || *off > os.Data.size() - os.First) break;
    os.Members.emplace_back(static_cast<std::uint32_t>(*num), static_cast<std::size_t>(*off));
  }
  return &src_->ObjectStreams.emplace(number, std::move(os)).first->second;
}

// The central access to objects: returns the stored one or reads, decrypts and stores it on first
// use. store_ keeps ownership. A failed read gives null and is not remembered, so the next call
// tries again. Copied pages exist only in store_, as their document id does not match docId_.
TtwPDFIndirectObject* TtwCustomPDFDocument::Fetch(const TtwPDFObjectKey& key) {
  if (const auto it = store_.find(key); it != store_.end()) return it->second.get();
  if (!src_ || key.DocumentId != docId_) return nullptr;
  std::unique_ptr<TtwPDFIndirectObject> o;
  try {
    o = LoadFromFile(key.Number, key.Generation, true);
  } catch (const EPDFException& e) {
    Warn("object " + std::to_string(key.Number) + " unreadable (" + e.what() + ")");
    return nullptr;
  }
  if (!o) return nullptr;
  auto* raw = o.get();
  store_[key] = std::move(o);
  return raw;
}

TtwPDFObject* TtwCustomPDFDocument::Resolve(TtwPDFObject* o) {
  // Follows at most 32 references, so two objects that refer to each other end in null and not in
  // an endless loop.
  for (int i = 0; i < 32 && o; ++i) {
    auto* ref = AsReference(o);
    if (!ref) return o;
    TtwPDFIndirectObject* io = Fetch(ref->Key);
    o = io ? io->Value.get() : nullptr;
  }
  return AsReference(o) ? nullptr : o;
}

TtwPDFDictObject* TtwCustomPDFDocument::PageDict(int index) {
  if (index < 0 || index >= PageCount()) return nullptr;
  TtwPDFIndirectObject* o = Fetch(pages_[static_cast<std::size_t>(index)]);
  return o ? AsDict(o->Value.get()) : nullptr;
}

// Fills catalog_, info_ and pages_ from the trailer. The two dictionaries are copies, so changing
// them leaves the stored objects alone. A missing info dictionary is tolerated, a missing catalog
// or page tree is not.
void TtwCustomPDFDocument::ReadCatalog() {
  auto* rootRef = AsReference(trailer_->Find("/Root"));
  TtwPDFIndirectObject* root = rootRef ? Fetch(rootRef->Key) : nullptr;
  auto* cat = root ? AsDict(root->Value.get()) : nullptr;
  if (!cat) throw EPDFFileCorruptedError("the document catalog is missing");
  catalog_ = cat->CloneDict();
  if (auto* v = AsName(catalog_->Find("/Version"))) RaiseVersion(std::string(v->Value()));
  if (TtwPDFObject* info = trailer_->Find("/Info")) {
    if (auto* d = AsDict(Resolve(info))) info_ = d->CloneDict();
  }
  TtwPDFObject* pages = catalog_->Find("/Pages");
  if (!AsReference(pages)) throw EPDFFileCorruptedError("the catalog has no page tree");
  std::unordered_set<std::uint32_t> visited;
  ReadPageTree(pages, TtwPDFDictObject(), 0, visited);
}

// Walks the tree depth first and appends its pages to pages_ in reading order. Inherited
// attributes are copied into each page, so that later code needs only the page itself. Damaged
// entries are skipped with a warning; excessive depth and repeated inner nodes are errors.
void TtwCustomPDFDocument::ReadPageTree(TtwPDFObject* node, const TtwPDFDictObject& inherited, int depth,
                                        std::unordered_set<std::uint32_t>& visited) {
  if (depth > kMaxPageTreeDepth) throw EPDFFileCorruptedError("the page tree is nested too deeply");
  auto* ref = AsReference(node);
  if (!ref) {
    Warn("a page tree entry that is not a reference was skipped");
    return;
  }
  TtwPDFIndirectObject* io = Fetch(ref->Key);
  if (io && io->Value && io->Value->Kind() == TtwPDFObjectKind::Stream) {
    // A page tree node written as a stream: its dictionary counts.
    io->Value = std::move(static_cast<TtwPDFStreamObject*>(io->Value.get())->Dict);
  }
  auto* d = io ? AsDict(io->Value.get()) : nullptr;
  if (!d) {
    Warn("page tree node " + std::to_string(ref->Key.Number) + " is missing; skipped");
    return;
  }
  TtwPDFObjectKey key = ref->Key;
  if (!visited.insert(ref->Key.Number).second) {
    // An inner node met again could mean a cycle or a subtree counted twice, so it ends the
    // reading.
    if (AsArray(Resolve(d->Find("/Kids"))) && !HasName(d, "/Type", "/Page"))
      throw EPDFFileCorruptedError("the page tree refers to node " + std::to_string(ref->Key.Number) + " twice");
    // A page listed twice becomes two pages, the second a copy.
    Warn("page object " + std::to_string(ref->Key.Number) + " appears twice in the page tree; copied");
    key = TtwPDFObjectKey{synthDocId_, synthNext_++, 0};
    store_[key] = std::make_unique<TtwPDFIndirectObject>(key, d->Clone());
    io = store_[key].get();
    d = AsDict(io->Value.get());
  }
  static constexpr const char* kInherited[] = {"/Resources", "/MediaBox", "/CropBox", "/Rotate"};
  auto* kids = AsArray(Resolve(d->Find("/Kids")));
  if (kids && !HasName(d, "/Type", "/Page")) {
    TtwPDFDictObject attrs;
    // Each level works on its own copy, so values set by one branch do not reach its siblings. A
    // value in the node replaces the inherited one: /Rotate 90 here hides /Rotate 0 from above.
    for (const auto& [k, v] : inherited.Entries) attrs.Add(k, v->Clone());
    for (const char* name : kInherited)
      if (TtwPDFObject* v = d->Find(name)) attrs.SetValue(name, v->Clone());
    // The node may be changed while its kids are read (it is one object
    // of the store); take the references first.
    std::vector<TtwPDFObjectPtr> kidRefs;
    for (auto& k : kids->Items) kidRefs.push_back(k->Clone());
    for (auto& k : kidRefs) ReadPageTree(k.get(), attrs, depth + 1, visited);
    return;
  }
  for (const auto& [k, v] : inherited.Entries)
    if (!d->Find(k)) d->Add(k, v->Clone());
  // The attributes a parent could supply have just been copied in, so the link back into the old
  // tree is dropped.
  d->Remove("/Parent");
  if (!HasName(d, "/Type", "/Page")) d->SetName("/Type", "/Page");
  if (!d->Find("/MediaBox")) {
    auto box = std::make_unique<TtwPDFArrayObject>();
    // Without a size from the page or its ancestors, US Letter is used: 612 by 792 points is 8.5
    // by 11 inches at 72 points per inch.
    for (int v : {0, 0, 612, 792}) box->AddInteger(v);
    d->Add("/MediaBox", std::move(box));
  }
  io->UseCount++;
  pages_.push_back(key);
}

}  // namespace qp
