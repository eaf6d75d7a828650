#pragma once
// Errors of the document engine, each with its fixed message.
#include <string>

#include "engine/twExceptions.hpp"

namespace qp {

// "File could not be created!\r\n\r\nPossible cause: It could be in use by some other application"
class EFileCreateError : public TtwException {
 public:
  EFileCreateError();
};

// "Invalid Page Number"
class EInvalidPageNumber : public TtwException {
 public:
  EInvalidPageNumber();
};

// "Unknown Graphics format"
class EUnsupportedGraphics : public TtwException {
 public:
  EUnsupportedGraphics();
};

// "Not a valid Engine State identifier"
class EInvalidEngineState : public TtwException {
 public:
  EInvalidEngineState();
};

// A document whose rendering failed: "Rendering failed: " + the first
// error's message. The output file is not written.
class ERenderError : public TtwException {
 public:
  explicit ERenderError(const std::string& cause);
};

}  // namespace qp
