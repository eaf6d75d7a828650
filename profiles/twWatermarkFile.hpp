#pragma once
// Changing the watermark profiles file "WatermarkProfiles.xml": listing,
// adding, replacing, deleting, exporting and importing whole watermark
// profiles. TtwWatermarkManager reads the same file for the output side.
//
// The file is loaded whole and written back whole (beside the old one,
// then renamed over it), so a failed write leaves the old file.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "profiles/twWatermarkManager.hpp"

namespace qp::profiles {

class TtwWatermarkFile {
 public:
  // Loads the file; a missing file starts with the built-in profiles (and
  // is written by Save). Raises EStoreError for a file that cannot be read
  // or is no watermark profiles file, so that Save never replaces it.
  explicit TtwWatermarkFile(std::filesystem::path path);
  ~TtwWatermarkFile();
  TtwWatermarkFile(const TtwWatermarkFile&) = delete;
  TtwWatermarkFile& operator=(const TtwWatermarkFile&) = delete;

  std::vector<std::string> Names() const;
  bool Has(const std::string& name) const;
  // A watermark profiles file holding only the profile; EProfileNotFound
  // when there is none of that name.
  std::string Export(const std::string& name) const;
  // Adds a profile of these items (or replaces one of that name when
  // overwrite is set; EProfileAlreadyExists otherwise). EInvalidProfileName
  // for an empty name, one with surrounding blanks, or "None".
  void Put(const std::string& name, const std::vector<TtwWatermarkItem>& items, bool overwrite);
  // False when there is no profile of that name.
  bool Delete(const std::string& name);
  // Adds the profiles of a watermark profiles file (as Export writes);
  // returns their names. Raises EStoreError for text that is no such file
  // or names no profile, EProfileAlreadyExists (adding nothing) when one
  // exists and overwrite is not set.
  std::vector<std::string> Import(std::string_view xml, bool overwrite);
  void Save() const;

 private:
  struct Document;
  std::filesystem::path path_;
  std::unique_ptr<Document> doc_;
};

// The file of the watermark profiles under a profiles folder.
inline std::filesystem::path twWatermarkFilePath(const std::filesystem::path& profiles_folder) {
  return profiles_folder / "WatermarkProfiles.xml";
}

}  // namespace qp::profiles
