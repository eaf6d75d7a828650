#include "engine/twEngineErrors.hpp"

namespace qp {

EFileCreateError::EFileCreateError()
    : TtwException(
          "File could not be created!\r\n\r\nPossible cause: It could be in use by some other "
          "application") {}

EInvalidPageNumber::EInvalidPageNumber() : TtwException("Invalid Page Number") {}

EUnsupportedGraphics::EUnsupportedGraphics() : TtwException("Unknown Graphics format") {}

EInvalidEngineState::EInvalidEngineState()
    : TtwException("Not a valid Engine State identifier") {}

ERenderError::ERenderError(const std::string& cause)
    : TtwException("Rendering failed: " + cause) {}

}  // namespace qp
