/*
 * Gathers adjacent writes in a 64 KiB buffer and sends them with positioned writes to a temporary
 * sibling file, so seeking only changes a number and makes no system call. Bytes pass from Write
 * through FlushBuffer to WriteAll. Commit ends the sequence with a rename; without it, the
 * destructor's Discard removes the temporary file. A descriptor of -1 means closed, and Write and
 * Commit then refuse to work.
 */
#include "engine/twOutputFile.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace qp {
namespace {

constexpr std::size_t kBufferSize = 64 * 1024;

// pwrite may accept fewer bytes than asked, so the loop advances data and offset until nothing is
// left; an interrupted call is simply repeated.
void WriteAll(int fd, const unsigned char* data, std::size_t size, std::int64_t offset) {
  while (size > 0) {
    const ssize_t n = ::pwrite(fd, data, size, static_cast<off_t>(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      throw EWriteError(std::strerror(errno));
    }
    data += n;
    size -= static_cast<std::size_t>(n);
    offset += n;
  }
}

}  // namespace

TtwOutputFile::TtwOutputFile(std::filesystem::path final_name)
    : final_(std::move(final_name)), partial_(final_.string() + ".partial") {
  const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  fd_ = ::open(partial_.c_str(), flags, 0644);
  if (fd_ < 0 && errno == EEXIST) {
    // Left behind by an earlier run that did not end; never followed if a link.
    ::unlink(partial_.c_str());
    fd_ = ::open(partial_.c_str(), flags, 0644);
  }
  if (fd_ < 0) throw EFOpenError("Cannot create " + partial_.string() + ": " + std::strerror(errno));
  buffer_.reserve(kBufferSize);
}

TtwOutputFile::~TtwOutputFile() { Discard(); }

std::size_t TtwOutputFile::Read(void*, std::size_t) {
  throw EInvalidStream("the output file is write-only");
}

std::size_t TtwOutputFile::Write(const void* data, std::size_t count) {
  if (fd_ < 0) throw EInvalidStream("the output file is closed");
  if (count == 0) return 0;
  const auto* bytes = static_cast<const unsigned char*>(data);
  // Keep the buffer contiguous with the position.
  if (!buffer_.empty() &&
      position_ != buffer_start_ + static_cast<std::int64_t>(buffer_.size()))
    FlushBuffer();
  // An empty buffer takes its offset from the current position. After 100 bytes at 0, Seek(10) and
  // a 4-byte write, the 100 bytes are flushed at 0, the buffer restarts at 10 and size_ stays 100.
  if (buffer_.empty()) buffer_start_ = position_;
  // With 60000 bytes held, 10000 more would pass 65536, so the old bytes are flushed and the new
  // ones buffered.
  if (buffer_.size() + count > kBufferSize) {
    FlushBuffer();
    if (count >= kBufferSize) {
      WriteAll(fd_, bytes, count, position_);
    } else {
      buffer_start_ = position_;
      buffer_.insert(buffer_.end(), bytes, bytes + count);
    }
  } else {
    buffer_.insert(buffer_.end(), bytes, bytes + count);
  }
  position_ += static_cast<std::int64_t>(count);
  if (position_ > size_) size_ = position_;
  return count;
}

std::int64_t TtwOutputFile::Seek(std::int64_t offset, TtwSeekOrigin origin) {
  std::int64_t target = offset;
  if (origin == TtwSeekOrigin::soCurrent) target += position_;
  if (origin == TtwSeekOrigin::soEnd) target += size_;
  if (target < 0) throw EInvalidStream("seek before the start");
  position_ = target;
  return position_;
}

void TtwOutputFile::FlushBuffer() {
  if (buffer_.empty()) return;
  WriteAll(fd_, buffer_.data(), buffer_.size(), buffer_start_);
  // Reached only when WriteAll did not throw; the capacity stays for reuse.
  buffer_.clear();
}

void TtwOutputFile::Commit() {
  if (fd_ < 0) throw EWriteError("the output file is closed");
  try {
    FlushBuffer();
    if (::ftruncate(fd_, static_cast<off_t>(size_)) != 0 || ::fsync(fd_) != 0)
      throw EWriteError(std::strerror(errno));
    const int fd = fd_;
    // Cleared before close is checked, so the Discard in the handler cannot close the same
    // descriptor twice.
    fd_ = -1;
    if (::close(fd) != 0) throw EWriteError(std::strerror(errno));
    if (::rename(partial_.c_str(), final_.c_str()) != 0)
      throw EWriteError("Cannot replace " + final_.string() + ": " + std::strerror(errno));
  } catch (...) {
    Discard();
    throw;
  }
  // An empty name tells the later Discard that there is nothing to remove.
  partial_.clear();
}

void TtwOutputFile::Close() noexcept {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  buffer_.clear();
}

void TtwOutputFile::Discard() noexcept {
  Close();
  if (!partial_.empty()) ::unlink(partial_.c_str());
  partial_.clear();
}

}  // namespace qp
