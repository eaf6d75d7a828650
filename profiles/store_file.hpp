#pragma once
// File handling shared by the store files: an exclusive lock beside the file,
// owner-only atomic writes (temporary file in the same folder, then rename),
// and whole-file reads.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace qp::profiles {

// Holds flock(LOCK_EX) on path + ".lock" (created 0600) while it lives.
class StoreLock {
 public:
  explicit StoreLock(const std::filesystem::path& store);
  ~StoreLock();
  StoreLock(const StoreLock&) = delete;
  StoreLock& operator=(const StoreLock&) = delete;

 private:
  int fd_ = -1;
};

enum class WriteMode { Replace, CreateOnly };

// Writes bytes to a new owner-only temporary file beside path, flushes it to
// disk and renames it over path (Replace) or links it in only when path does
// not exist yet (CreateOnly; returns false when another writer was first).
// On any failure the temporary file is removed, path is untouched and
// EStoreError is thrown.
bool write_store_file(const std::filesystem::path& path, const std::string& bytes,
                      WriteMode mode = WriteMode::Replace);

// The whole file; nullopt when it does not exist; EStoreError when it cannot be read.
std::optional<std::string> read_store_file(const std::filesystem::path& path);

// Moves a damaged file aside to path + ".damaged" (or ".damaged.2", ... when
// taken) and returns the new name.
std::filesystem::path keep_damaged_file(const std::filesystem::path& path);

// Runs after the temporary file is written and closed, before it is renamed
// into place; tests use it to break a save half-way. Empty by default.
void set_after_temp_written_hook(std::function<void(const std::filesystem::path& temp)> hook);

}  // namespace qp::profiles
