#pragma once
// TtwCustomPDFDocument … TtwPDFDocument: an existing PDF file opened into
// memory, its pages counted, rearranged and combined with the pages of
// other files, and written out again as a complete new file.
//
// Opening reads the header (any version 1.x or 2.x within the first 1024
// bytes), the cross-reference tables and streams along the /Prev chain
// (with the /XRefStm of hybrid files), authenticates an encrypted file,
// and only then reads object streams. A file whose cross-reference data is
// broken is repaired by scanning it for objects, with a warning. Objects
// are read when first needed; hostile files meet visited sets, depth limits
// and counts bounded by the file size, and fail with EPDFFileCorruptedError.
//
// Saving is a full rewrite: catalog (every entry kept except the rebuilt
// page tree), information dictionary, page tree, then every object the
// pages and the catalog reach, with a classic cross-reference table. The
// version written is the highest of the inputs. SaveToFile replaces the
// target atomically.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "pdf/reader/twPDFObjects.hpp"
#include "pdf/reader/twPDFSecurityHandler.hpp"
#include "pdf/twPDFEncryptionSettings.hpp"

namespace qp {

class TtwPDFStreamReader;

// What an encrypted file's save uses.
enum class TtwPDFSaveEncryption : std::uint8_t {
  KeepOriginal,  // the loaded file's own encryption (passwords, permissions, /ID); none for a plain file
  None,          // no encryption
  Settings,      // the settings given to SetEncryption (RC4, as the writer encrypts)
};

class TtwCustomPDFDocument {
 public:
  static constexpr int kMaxPageTreeDepth = 64;
  static constexpr std::size_t kMaxFileSize = std::size_t{2} << 30;  // 2 GiB

  TtwCustomPDFDocument();
  virtual ~TtwCustomPDFDocument();
  TtwCustomPDFDocument(const TtwCustomPDFDocument&) = delete;
  TtwCustomPDFDocument& operator=(const TtwCustomPDFDocument&) = delete;

  // Warnings that do not stop reading or saving (a repaired file, a
  // dangling reference, a loop in /Prev).
  std::function<void(const std::string&)> OnWarning;

  // Reads the file. Raises EPDFException (and its kinds) for files that
  // cannot be read, EPDFPasswordError for a missing or wrong password,
  // EUnsupportedEncryption for security handlers that cannot be read. After
  // a failure the document is empty and IsLoaded is false.
  void LoadFromFile(const std::filesystem::path& file, std::string_view password = {});
  void LoadFromMemory(std::string bytes, std::string_view password = {}, std::string name = "document.pdf");
  // Back to an empty document with a new document id.
  void Reset();

  bool IsLoaded() const { return loaded_; }
  int PageCount() const { return static_cast<int>(pages_.size()); }
  // "1.4", "1.7", "2.0": the highest of the header, the catalog's /Version
  // and the versions of every file whose pages were added.
  const std::string& PDFVersion() const { return version_; }
  // The version the file's header announces ("1.4" when it has none).
  const std::string& HeaderVersion() const { return headerVersion_; }
  bool Repaired() const { return repaired_; }
  bool Encrypted() const { return security_ != nullptr; }
  const TtwPDFSecurityHandler* Security() const { return security_.get(); }
  const std::string& FileName() const { return name_; }
  // Whether pages may be added to this document: plain files, owner
  // rights, or permissions that allow assembly.
  bool MayAssemble() const { return !security_ || security_->MayAssemble(); }

  // "1-3,5,7-" style ranges (1-based; "2-" to the end, "-2" from the
  // start, "" or "1-n" all pages) into 0-based indices. EInvalidPageError
  // "Invalid page number (%d)" or "Invalid page range (%s)".
  static std::vector<int> ParsePageRanges(std::string_view ranges, int pageCount);

  // Adds pages of another loaded document before page index `position`
  // (0: before all, PageCount: after all). Their objects are copied in;
  // the source may be dropped afterwards. EInvalidPageError for a position
  // out of range; EPDFPasswordError when this document's permissions
  // forbid assembly.
  void InsertPages(TtwCustomPDFDocument& source, int position, std::string_view ranges = {});
  void AppendPages(TtwCustomPDFDocument& source, std::string_view ranges = {});
  // Loads the file and inserts or appends its pages (-1: append).
  void InsertPagesFromFile(const std::filesystem::path& file, int position, std::string_view ranges = {},
                           std::string_view password = {});

  // With a title, the source's outline joins this document's outline as
  // the children of a new top-level entry of that title; with an empty
  // title its top-level entries are added at the top level. Call after
  // adding the source's pages.
  void AddOutlines(TtwCustomPDFDocument& source, const std::string& title);
  // With outlines added: this document's own outline goes under a new
  // top-level entry of this title too (empty: it stays at the top level).
  void SetOwnOutlineTitle(std::string title) { ownOutlineTitle_ = std::move(title); }

  // The encryption of the next save (default KeepOriginal).
  void SetSaveEncryption(TtwPDFSaveEncryption mode, const TtwPDFEncryptionSettings& settings = {});
  TtwPDFSaveEncryption SaveEncryption() const { return saveEncryption_; }

  // Writes the document. SaveToFile writes a partial file beside the
  // target, syncs it and renames it over the target; on failure the target
  // is untouched and EWriteError or EFOpenError is raised.
  std::string SaveToString();
  void SaveToFile(const std::filesystem::path& file);

  // The producer written into the information dictionary.
  static constexpr const char* kProducer = "Tarnwell Quillpress V1.2";

  // For tests and the CLI: the loaded catalog, the information dictionary,
  // an object by key (read from the file when needed), resolution of
  // references.
  const TtwPDFDictObject* Catalog() const { return catalog_.get(); }
  const TtwPDFDictObject* Info() const { return info_.get(); }
  TtwPDFObject* Resolve(TtwPDFObject* o);
  TtwPDFDictObject* PageDict(int index);

 private:
  struct XRefEntry {
    std::uint8_t Type = 0;      // 0 free, 1 at an offset, 2 in an object stream
    std::uint64_t Field2 = 0;   // offset, or the object stream's number
    std::uint32_t Field3 = 0;   // generation, or the index in the object stream
  };
  struct ObjectStream {
    std::string Data;
    std::size_t First = 0;
    std::vector<std::pair<std::uint32_t, std::size_t>> Members;
  };
  struct Source;

  void Load(std::string bytes, std::string_view password);
  void ReadHeader();
  void ReadCrossReference();
  std::unique_ptr<TtwPDFDictObject> ReadXRefTable(std::size_t pos, std::unordered_map<std::uint32_t, XRefEntry>& out);
  std::unique_ptr<TtwPDFDictObject> ReadXRefStream(std::size_t pos, std::unordered_map<std::uint32_t, XRefEntry>& out);
  bool XRefLooksRight();
  void Repair();
  void RepairObjectStreams();
  void Authenticate(std::string_view password);
  void ReadCatalog();
  void ReadPageTree(TtwPDFObject* node, const TtwPDFDictObject& inherited, int depth,
                    std::unordered_set<std::uint32_t>& visited);
  TtwPDFIndirectObject* Fetch(const TtwPDFObjectKey& key);
  std::unique_ptr<TtwPDFIndirectObject> LoadFromFile(std::uint32_t number, std::uint16_t generation, bool decrypt);
  const ObjectStream* GetObjectStream(std::uint32_t number);
  std::optional<std::int64_t> ResolveLength(const TtwPDFObjectKey& key);
  TtwPDFObjectPtr ResolveDeep(TtwPDFObject* o, int depth, std::unordered_set<std::uint32_t>& seen);
  void DecryptObject(TtwPDFObject* o, std::uint32_t number, std::uint16_t generation);
  void Warn(const std::string& text);
  void RaiseVersion(const std::string& version);
  // Copies the objects `root` reaches from the source's store into this
  // one, stopping at pages (references to pages stay references).
  void CopyReachable(TtwCustomPDFDocument& source, TtwPDFObject* root);
  void CheckMayAssemble() const;
  // The source's form fields (of the pages taken) join this document's
  // form; a field whose name this document has already is renamed.
  void MergeFormFields(TtwCustomPDFDocument& source, bool allPages);
  void UpdateMetadataPageCount();
  // The explicit destination of a named one (/Dests or the /Names tree).
  TtwPDFObject* NamedDestination(const std::string& name);
  // Named destinations in what `root` reaches (copies in this store) become
  // the source's explicit destinations.
  void ResolveNamedDestinations(TtwCustomPDFDocument& source, TtwPDFObject* root);

  std::uint32_t docId_ = 0;
  std::unique_ptr<Source> src_;
  std::unique_ptr<TtwPDFSecurityHandler> security_;
  std::unordered_map<TtwPDFObjectKey, std::unique_ptr<TtwPDFIndirectObject>, TtwPDFObjectKeyHash> store_;
  std::vector<TtwPDFObjectKey> pages_;
  std::unique_ptr<TtwPDFDictObject> trailer_;
  std::unique_ptr<TtwPDFDictObject> catalog_;
  std::unique_ptr<TtwPDFDictObject> info_;
  std::unique_ptr<TtwPDFDictObject> encryptDict_;
  std::string fileId0_;
  std::string version_ = "1.4";
  std::string headerVersion_ = "1.4";
  std::string name_;
  bool loaded_ = false;
  bool repaired_ = false;
  TtwPDFSaveEncryption saveEncryption_ = TtwPDFSaveEncryption::KeepOriginal;
  TtwPDFEncryptionSettings saveSettings_;
  // Outline entries added by AddOutlines: (title, outline root of the source).
  std::vector<std::pair<std::string, TtwPDFObjectKey>> addedOutlines_;
  std::string ownOutlineTitle_;
  std::uint32_t synthDocId_ = 0;
  std::uint32_t synthNext_ = 1;

  friend class TtwPDFDocumentWriter;
};

class TtwExPDFDocument : public TtwCustomPDFDocument {};
class TtwExProPDFDocument : public TtwExPDFDocument {};
class TtwPDFDocument final : public TtwExProPDFDocument {};

// The decoded data of a stream (Flate with PNG predictors, ASCIIHex,
// ASCII85, RunLength; DCT data as it is). EUnsupportedFilterError-kind
// EPDFException for other filters.
std::string DecodeStreamData(const TtwPDFStreamObject& stream);

}  // namespace qp
