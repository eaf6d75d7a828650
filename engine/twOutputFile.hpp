#pragma once
// An output file written safely: the bytes go to "<name>.partial" in the
// same folder (created exclusively, never through a symbolic link); Commit
// flushes, syncs and renames it over the final name, Discard removes it.
// Until Commit the previous file of that name is untouched.
#include <filesystem>
#include <vector>

#include "engine/twStream.hpp"

namespace qp {

class TtwOutputFile : public TtwStream {
 public:
  // Raises EFOpenError when the partial file cannot be created (also when
  // one is left from an earlier run and cannot be removed).
  explicit TtwOutputFile(std::filesystem::path final_name);
  ~TtwOutputFile() override;  // discards unless committed
  TtwOutputFile(const TtwOutputFile&) = delete;
  TtwOutputFile& operator=(const TtwOutputFile&) = delete;

  std::size_t Read(void* buffer, std::size_t count) override;  // refused
  std::size_t Write(const void* buffer, std::size_t count) override;
  std::int64_t Seek(std::int64_t offset, TtwSeekOrigin origin) override;
  std::int64_t Position() const override { return position_; }
  std::int64_t Size() const override { return size_; }

  const std::filesystem::path& FinalName() const { return final_; }
  const std::filesystem::path& PartialName() const { return partial_; }
  bool Open() const { return fd_ >= 0; }

  // Writes everything, syncs, closes and renames over the final name.
  // Raises EWriteError on failure (the partial file is then removed).
  void Commit();
  // Closes and removes the partial file; never raises.
  void Discard() noexcept;

 private:
  void FlushBuffer();
  void Close() noexcept;

  std::filesystem::path final_, partial_;
  int fd_ = -1;
  std::vector<unsigned char> buffer_;
  std::int64_t buffer_start_ = 0;  // file offset of buffer_[0]
  std::int64_t position_ = 0, size_ = 0;
};

}  // namespace qp
