#pragma once
// The byte-stream interface shared by memory streams, file streams and the
// filters that wrap them.
//
// Read and Write may transfer fewer bytes than asked (Read does so at the end
// of the data); ReadBuffer and WriteBuffer insist on the full count and raise
// EReadError / EWriteError otherwise.
#include <cstddef>
#include <cstdint>

#include "engine/twExceptions.hpp"

namespace qp {

enum class TtwSeekOrigin { soBeginning, soCurrent, soEnd };

class TtwStream {
 public:
  virtual ~TtwStream() = default;

  // Reads up to count bytes into buffer; returns how many were read.
  virtual std::size_t Read(void* buffer, std::size_t count) = 0;
  // Writes up to count bytes; returns how many were written.
  virtual std::size_t Write(const void* buffer, std::size_t count) = 0;
  // Moves the position and returns the new one. A position before the start
  // raises EInvalidStream; streams may refuse other moves the same way.
  virtual std::int64_t Seek(std::int64_t offset, TtwSeekOrigin origin) = 0;
  virtual std::int64_t Position() const = 0;
  virtual std::int64_t Size() const = 0;

  void SetPosition(std::int64_t position) { Seek(position, TtwSeekOrigin::soBeginning); }

  // Reads exactly count bytes or raises EReadError.
  void ReadBuffer(void* buffer, std::size_t count);
  // Writes exactly count bytes or raises EWriteError.
  void WriteBuffer(const void* buffer, std::size_t count);
  // Copies count bytes from source's current position; a count of 0 copies
  // the whole source from its start. Raises EReadError when source has fewer
  // bytes. Returns the number of bytes copied.
  std::int64_t CopyFrom(TtwStream& source, std::int64_t count);

 protected:
  TtwStream() = default;
  TtwStream(const TtwStream&) = default;
  TtwStream& operator=(const TtwStream&) = default;
  TtwStream(TtwStream&&) = default;
  TtwStream& operator=(TtwStream&&) = default;
};

}  // namespace qp
