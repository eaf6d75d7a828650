#pragma once
// The numbered INI store used by every settings file of the system: each
// section header carries a number ("[name\n]") and every key line carries the
// number of its section ("PDFText1=1"). The lines are kept whole in memory.
//
// Besides the lines, the store keeps a journal of the writes and deletions
// made since it was loaded, so that SaveChangesToFile can apply just those to
// the file as it is on disk at that moment.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "profiles/store_codec.hpp"

namespace qp::profiles {

struct StoreChange {
  enum class Kind { Write, DeleteSection };
  Kind kind = Kind::Write;
  std::string section;
  std::string key;
  std::string value;
};

class TtwMemIniFile {
 public:
  TtwMemIniFile() = default;
  virtual ~TtwMemIniFile() = default;
  TtwMemIniFile(const TtwMemIniFile&) = default;
  TtwMemIniFile& operator=(const TtwMemIniFile&) = default;

  // Loads the store; a missing file is first created (the built-in default
  // store for "Profiles.twf", an empty store otherwise). A file that does not
  // decompress is kept as path + ".damaged", reported on standard error and
  // recreated. Throws EStoreError when the file cannot be read at all.
  void LoadFromFile(const std::filesystem::path& path);
  // Writes the whole store atomically; throws EStoreError on failure (the
  // old file is then untouched).
  void SaveToFile(const std::filesystem::path& path) const;
  // Under the store's lock: reloads the file, applies this store's journal to
  // it, writes it atomically and adopts the merged lines. Does nothing when
  // the journal is empty. Throws EStoreError on failure.
  void SaveChangesToFile(const std::filesystem::path& path);

  bool SelectSection(const std::string& name);

  std::string ReadString(const std::string& section, const std::string& key,
                         const std::string& def);
  bool ReadBool(const std::string& section, const std::string& key, bool def);
  std::int32_t ReadInteger(const std::string& section, const std::string& key, std::int32_t def);
  double ReadFloat(const std::string& section, const std::string& key, double def);

  // Throws EStoreError for names or values the format cannot hold (a
  // section name that is empty or holds "\" or a line break, a key that is
  // empty or holds "=" or a line break, a value with a line break).
  void WriteString(const std::string& section, const std::string& key, const std::string& value);
  void WriteBool(const std::string& section, const std::string& key, bool value);
  void WriteInteger(const std::string& section, const std::string& key, std::int32_t value);
  void WriteFloat(const std::string& section, const std::string& key, double value);

  std::vector<std::string> ReadSectionNames() const;
  std::vector<std::string> ReadSectionKeys(const std::string& section);
  std::vector<std::string> ReadSectionLines(const std::string& section);
  void DeleteSection(const std::string& section);
  bool CopySection(const std::string& source, const std::string& target);

  const std::vector<std::string>& Lines() const { return FLines; }
  // Replaces the lines with those of the text (no journal entry).
  void SetText(std::string_view text);
  std::string Text() const { return join_store_lines(FLines); }

  const std::string& SectionName() const { return FSectionName; }
  const std::string& SectionNumber() const { return FSectionNumber; }

  bool Modified() const { return !changes_.empty(); }
  const std::vector<StoreChange>& Changes() const { return changes_; }
  void ClearChanges() { changes_.clear(); }
  void Apply(const StoreChange& change);

 private:
  std::size_t find_key_line(const std::string& name) const;
  void write_string(const std::string& section, const std::string& key, const std::string& value);
  void delete_section(const std::string& section);

  std::vector<std::string> FLines;
  std::string FSectionName;
  std::string FSectionNumber;
  std::size_t header_line_ = 0;  // line of the selected section's header
  std::vector<StoreChange> changes_;
};

// The class created for the store files; it adds nothing.
class TtwIniFile : public TtwMemIniFile {
 public:
  using TtwMemIniFile::TtwMemIniFile;
};

// The bytes a missing store file is created with: the built-in default store
// for a file named "Profiles.twf" (any case), an empty store otherwise.
std::string initial_store_bytes(const std::filesystem::path& path);

// Locale-independent number text of the store ("." as decimal separator).
std::string store_float_text(double value);

}  // namespace qp::profiles
