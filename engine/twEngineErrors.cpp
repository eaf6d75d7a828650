/*
 * Gives each document engine error its fixed message and failure kind, which the constructors hand
 * up to TtwException.
 */
#include "engine/twEngineErrors.hpp"

namespace qp {

EFileCreateError::EFileCreateError()
    : TtwException(
          "File could not be created!\r\n\r\nPossible cause: It could be in use by some other "
          "application",
          ErrorKind::unavailable) {}

EInvalidPageNumber::EInvalidPageNumber() : TtwException("Invalid Page Number") {}

EUnsupportedGraphics::EUnsupportedGraphics()
    : TtwException("Unknown Graphics format", ErrorKind::unsupported) {}
EUnsupportedGraphics::EUnsupportedGraphics(const std::string& what)
    : TtwException(what, ErrorKind::unsupported) {}

// Goes through the protected base constructor, which sets the unsupported kind, so a handler for
// EUnsupportedGraphics catches this too.
EUnsupportedJPEG::EUnsupportedJPEG(const std::string& detail)
    : EUnsupportedGraphics("Unsupported JPEG data: " + detail) {}

EDamagedJPEG::EDamagedJPEG(const std::string& detail)
    : TtwException("Damaged JPEG data: " + detail, ErrorKind::damaged) {}

EInvalidEngineState::EInvalidEngineState()
    : TtwException("Not a valid Engine State identifier") {}

// The kind is passed on unchanged, so callers can still tell an unsupported picture from a damaged
// one.
ERenderError::ERenderError(const std::string& cause, ErrorKind kind)
    : TtwException("Rendering failed: " + cause, kind) {}

}  // namespace qp
