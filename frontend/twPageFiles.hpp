#pragma once
// The page files of one print job, in a folder of the job's own: made with
// owner-only access under the data root's "Temp" folder, with a unique name,
// so that jobs of different processes never see each other's pages. Page n
// is "Qpress" + n + ".gmf" in that folder; files are created exclusively and
// never through a symbolic link. Removing the files goes on past failures
// and takes the folder with it.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace qp::frontend {

class TtwPageFiles {
 public:
  // Makes the job folder under parent (created with its missing parents).
  // Throws std::runtime_error when it cannot.
  explicit TtwPageFiles(const std::filesystem::path& parent);
  ~TtwPageFiles();  // DeleteAll()
  TtwPageFiles(const TtwPageFiles&) = delete;
  TtwPageFiles& operator=(const TtwPageFiles&) = delete;

  const std::filesystem::path& Folder() const { return FFolder; }
  // Folder() / "Qpress": page n is Base + n + ".gmf".
  std::filesystem::path Base() const { return FFolder / "Qpress"; }
  std::filesystem::path PagePath(std::int32_t n) const;

  // Writes page n completely. Throws std::runtime_error with the reason when
  // the file cannot be created or written (nothing partial is left).
  void Save(std::int32_t n, std::span<const std::uint8_t> bytes);

  // Removes every file of the folder and the folder; goes on past failures
  // and returns how many entries could not be removed. Never throws.
  int DeleteAll() noexcept;

 private:
  std::filesystem::path FFolder;
};

}  // namespace qp::frontend
