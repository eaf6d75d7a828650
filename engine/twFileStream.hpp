#pragma once
// A stream over a file on disk (buffered).
#include <cstdio>
#include <filesystem>
#include <memory>

#include "engine/twStream.hpp"

namespace qp {

enum class TtwFileMode {
  fmOpenRead,       // an existing file, reading only
  fmCreate,         // created or truncated, reading and writing
  fmOpenReadWrite,  // an existing file, reading and writing
};

class TtwFileStream : public TtwStream {
 public:
  // Raises EFOpenError when the file cannot be opened or created.
  TtwFileStream(const std::filesystem::path& path, TtwFileMode mode);

  std::size_t Read(void* buffer, std::size_t count) override;
  // Refused (EInvalidStream) in fmOpenRead mode.
  std::size_t Write(const void* buffer, std::size_t count) override;
  std::int64_t Seek(std::int64_t offset, TtwSeekOrigin origin) override;
  std::int64_t Position() const override { return position_; }
  std::int64_t Size() const override { return size_; }

  // Writes buffered bytes to the file; raises EWriteError on failure.
  void Flush();
  const std::filesystem::path& FileName() const { return path_; }

 private:
  struct Closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  enum class LastOp { None, Read, Write };
  void Switch(LastOp next);

  std::filesystem::path path_;
  std::unique_ptr<std::FILE, Closer> file_;
  bool writable_ = false;
  LastOp last_ = LastOp::None;
  std::int64_t position_ = 0;
  std::int64_t size_ = 0;
};

}  // namespace qp
