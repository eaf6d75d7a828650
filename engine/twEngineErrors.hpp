#pragma once
// Errors of the document engine, each with its fixed message.
#include <string>

#include "engine/twExceptions.hpp"

namespace qp {

// "File could not be created!\r\n\r\nPossible cause: It could be in use by some other application"
// Unavailable.
class EFileCreateError : public TtwException {
 public:
  EFileCreateError();
};

// "Invalid Page Number": a page the document does not have. Internal.
class EInvalidPageNumber : public TtwException {
 public:
  EInvalidPageNumber();
};

// "Unknown Graphics format": unsupported input.
class EUnsupportedGraphics : public TtwException {
 public:
  EUnsupportedGraphics();

 protected:
  explicit EUnsupportedGraphics(const std::string& what);
};

// A picture of a known format that uses something this system cannot pass
// on (12-bit JPEG samples, arithmetic coding, …): "Unsupported JPEG data: "
// + what. Unsupported input.
class EUnsupportedJPEG : public EUnsupportedGraphics {
 public:
  explicit EUnsupportedJPEG(const std::string& detail);
};

// A picture whose data breaks its own format (truncated, a segment past the
// end): "Damaged JPEG data: " + what. Damaged input.
class EDamagedJPEG : public TtwException {
 public:
  explicit EDamagedJPEG(const std::string& detail);
};

// "Not a valid Engine State identifier". Internal.
class EInvalidEngineState : public TtwException {
 public:
  EInvalidEngineState();
};

// A document whose rendering failed: "Rendering failed: " + the first
// error's message, with that error's kind. The output file is not written.
class ERenderError : public TtwException {
 public:
  explicit ERenderError(const std::string& cause, ErrorKind kind = ErrorKind::internal);
};

}  // namespace qp
