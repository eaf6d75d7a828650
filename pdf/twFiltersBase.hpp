#pragma once
// The base of the PDF stream filters (Flate, ASCIIHex, ASCII85, RunLength).
//
// A filter holds no data between calls: create one, use it, drop it. The
// stream forms read the whole source stream from its start and return a new
// memory stream (position 0) owned by the caller; the string forms work on
// bytes held in a std::string. Decoding damaged data raises EFilterError with
// a fixed message and never reads outside the input.
#include <memory>
#include <string>
#include <string_view>

#include "engine/twExceptions.hpp"
#include "engine/twExtMemStream.hpp"
#include "engine/twStream.hpp"

namespace qp {

// Damaged data given to a filter (the default kind), or a compressor that
// failed or ran over its limit.
class EFilterError : public TtwException {
 public:
  explicit EFilterError(const std::string& what, ErrorKind kind = ErrorKind::damaged)
      : TtwException(what, kind) {}
};

class TtwFilter {
 public:
  virtual ~TtwFilter() = default;

  // Encoding with a compression level (0..3); only the Flate filter has
  // levels. The base returns nothing (nullptr / empty text).
  virtual std::unique_ptr<TtwExtMemStream> EncodeStreamLevel(TtwStream& stream, int level);
  virtual std::string EncodeStringLevel(std::string_view text, int level);

  // Encoding without a level. The base returns nothing.
  virtual std::unique_ptr<TtwExtMemStream> EncodeStream(TtwStream& stream);
  virtual std::string EncodeString(std::string_view text);

  virtual std::unique_ptr<TtwExtMemStream> DecodeStream(TtwStream& stream) = 0;
  virtual std::string DecodeString(std::string_view text) = 0;

 protected:
  TtwFilter() = default;
  TtwFilter(const TtwFilter&) = default;
  TtwFilter& operator=(const TtwFilter&) = default;
};

// The whole content of a stream, read from its start.
std::string ReadWholeStream(TtwStream& stream);
// A new memory stream holding bytes, positioned at 0.
std::unique_ptr<TtwExtMemStream> MakeFilterStream(std::string_view bytes);

}  // namespace qp
