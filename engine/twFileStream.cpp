/*
 * Keeps a C FILE handle together with its own record of position and size, so both can be answered
 * without asking the system. The size is taken once at opening and afterwards grows only through
 * Write. Read and Write pass through Switch, which repositions the handle when the direction
 * changes, while Seek clears that record.
 */
#include "engine/twFileStream.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace qp {

TtwFileStream::TtwFileStream(const std::filesystem::path& path, TtwFileMode mode) : path_(path) {
  const char* how = "rb";
  switch (mode) {
    case TtwFileMode::fmOpenRead: how = "rb"; break;
    case TtwFileMode::fmCreate: how = "w+b"; break;
    case TtwFileMode::fmOpenReadWrite: how = "r+b"; break;
  }
  writable_ = mode != TtwFileMode::fmOpenRead;
  file_.reset(std::fopen(path.c_str(), how));
  if (!file_) {
    throw EFOpenError("Cannot open file \"" + path.string() + "\": " + std::strerror(errno));
  }
  struct stat st {};
  // On POSIX systems fopen can succeed on a directory in read mode, so the type is checked here. A
  // throw still closes the handle, because file_ is already constructed.
  if (::fstat(::fileno(file_.get()), &st) != 0 || S_ISDIR(st.st_mode)) {
    throw EFOpenError("Cannot open file \"" + path.string() + "\": not a regular file");
  }
  size_ = static_cast<std::int64_t>(st.st_size);
}

void TtwFileStream::Switch(LastOp next) {
  // The C library requires a positioning call between a read and a write.
  if (last_ != LastOp::None && last_ != next) {
    ::fseeko(file_.get(), static_cast<off_t>(position_), SEEK_SET);
  }
  last_ = next;
}

std::size_t TtwFileStream::Read(void* buffer, std::size_t count) {
  // Seek may have left the position past the end, which counts as the end of the data.
  if (count == 0 || position_ >= size_) return 0;
  Switch(LastOp::Read);
  const std::size_t got = std::fread(buffer, 1, count, file_.get());
  position_ += static_cast<std::int64_t>(got);
  return got;
}

std::size_t TtwFileStream::Write(const void* buffer, std::size_t count) {
  if (!writable_) throw EInvalidStream("writing to a file opened for reading");
  if (count == 0) return 0;
  Switch(LastOp::Write);
  const std::size_t put = std::fwrite(buffer, 1, count, file_.get());
  position_ += static_cast<std::int64_t>(put);
  // Overwriting inside the file keeps the size. With size 10, writing 4 bytes at position 8 moves
  // both to 12.
  if (position_ > size_) size_ = position_;
  return put;
}

std::int64_t TtwFileStream::Seek(std::int64_t offset, TtwSeekOrigin origin) {
  std::int64_t base = 0;
  switch (origin) {
    case TtwSeekOrigin::soBeginning: base = 0; break;
    case TtwSeekOrigin::soCurrent: base = position_; break;
    case TtwSeekOrigin::soEnd: base = size_; break;
  }
  std::int64_t target = 0;
  if (__builtin_add_overflow(base, offset, &target) || target < 0) {
    throw EInvalidStream("seek before the start of the stream");
  }
  if (target == position_) return position_;
  if (::fseeko(file_.get(), static_cast<off_t>(target), SEEK_SET) != 0) {
    throw EInvalidStream("cannot seek in \"" + path_.string() + "\": " + std::strerror(errno));
  }
  position_ = target;
  // The fseeko above already is the required positioning call, so a read or a write may follow
  // directly.
  last_ = LastOp::None;
  return position_;
}

void TtwFileStream::Flush() {
  if (std::fflush(file_.get()) != 0) {
    throw EWriteError("cannot write \"" + path_.string() + "\": " + std::strerror(errno));
  }
}

}  // namespace qp
