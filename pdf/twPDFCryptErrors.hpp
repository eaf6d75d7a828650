#pragma once
// Errors of the PDF standard security handler.
#include "engine/twExceptions.hpp"

namespace qp {

// Bad keys, identifiers or passwords: "RC4: Invalid key length",
// "Invalid FileId.", "Invalid Owner Key.", "Invalid User Key." and the
// password encoding error.
class EPDFCryptError : public TtwException {
 public:
  using TtwException::TtwException;
};

// A change to settings locked after opening a file with its user password:
// "User cannot change encryption settings".
class EEncryptionSettingsLocked : public EPDFCryptError {
 public:
  EEncryptionSettingsLocked() : EPDFCryptError("User cannot change encryption settings") {}
};

// An encryption dictionary this handler cannot decrypt (AES, other security
// handlers, unknown versions). The message names what was found.
class EUnsupportedEncryption : public EPDFCryptError {
 public:
  using EPDFCryptError::EPDFCryptError;
};

}  // namespace qp
