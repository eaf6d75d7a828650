#pragma once
// Thin wrappers that restrict what may be done with a borrowed stream. The
// wrapped stream must outlive the filter. A refused operation raises
// EInvalidStream.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/twStream.hpp"

namespace qp {

// Sequential reading: reads and forward moves pass to the source; writing
// and moving backwards are refused. Asking for the position is allowed.
class TtwReadOnlyFilter : public TtwStream {
 public:
  explicit TtwReadOnlyFilter(TtwStream& source) : source_(source) {}

  std::size_t Read(void* buffer, std::size_t count) override;
  std::size_t Write(const void* buffer, std::size_t count) override;  // refused
  std::int64_t Seek(std::int64_t offset, TtwSeekOrigin origin) override;
  std::int64_t Position() const override { return source_.Position(); }
  std::int64_t Size() const override { return source_.Size(); }

 private:
  TtwStream& source_;
};

// Sequential writing (the target is typically a TtwFileStream): writes pass
// to the target; reading and moving the position are refused. Asking for the
// position is allowed.
class TtwWriteOnlyFilter : public TtwStream {
 public:
  explicit TtwWriteOnlyFilter(TtwStream& target) : target_(target) {}

  std::size_t Read(void* buffer, std::size_t count) override;  // refused
  std::size_t Write(const void* buffer, std::size_t count) override;
  std::int64_t Seek(std::int64_t offset, TtwSeekOrigin origin) override;
  std::int64_t Position() const override { return target_.Position(); }
  std::int64_t Size() const override { return target_.Size(); }

 private:
  TtwStream& target_;
};

// Reading with free positioning, plus the byte-wise operations a tokenizer
// needs (read, peek and step back one byte, read and peek n bytes). Reads go
// through a window buffer, so byte-wise access to a file stays cheap. The
// source's size is taken when the filter is made; the source must not change
// while the filter reads it. The filter keeps its own position and moves the
// source's position freely, so the source must allow free positioning (a
// memory or file stream, not a sequential filter).
class TtwRandomAccessFilter : public TtwStream {
 public:
  static constexpr int kEndOfData = -1;

  explicit TtwRandomAccessFilter(TtwStream& source, std::size_t windowSize = 64 * 1024);

  std::size_t Read(void* buffer, std::size_t count) override;
  std::size_t Write(const void* buffer, std::size_t count) override;  // refused
  // Any position from 0 up; beyond the end nothing can be read.
  std::int64_t Seek(std::int64_t offset, TtwSeekOrigin origin) override;
  std::int64_t Position() const override { return position_; }
  std::int64_t Size() const override { return size_; }

  bool Eof() const { return position_ >= size_; }
  // The next byte (0..255) and step past it; kEndOfData at the end.
  int ReadChar();
  // The next byte without moving; kEndOfData at the end.
  int PeekChar();
  // One byte back; EInvalidStream at the start.
  void StepBack();
  // Exactly count bytes, or EReadError with the position unchanged.
  std::string ReadBytes(std::size_t count);
  // Up to count bytes without moving (fewer near the end).
  std::string PeekBytes(std::size_t count);

 private:
  // Makes the window hold position_ when it lies inside the data; false at
  // the end.
  bool Load();
  std::size_t CopyOut(void* buffer, std::size_t count);

  TtwStream& source_;
  std::int64_t size_;
  std::int64_t position_ = 0;
  std::vector<unsigned char> window_;
  std::int64_t windowStart_ = 0;
  std::size_t windowLength_ = 0;
};

}  // namespace qp
