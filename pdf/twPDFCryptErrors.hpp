#pragma once
// Errors of the PDF standard security handler.
#include "engine/twExceptions.hpp"

namespace qp {

// Bad keys, identifiers or passwords: "RC4: Invalid key length",
// "Invalid FileId.", "Invalid Owner Key.", "Invalid User Key." and the
// password encoding error. Damaged input unless the raiser says otherwise
// (a refused password or a failed random source is unavailable).
class EPDFCryptError : public TtwException {
 public:
  explicit EPDFCryptError(const std::string& what, ErrorKind kind = ErrorKind::damaged)
      : TtwException(what, kind) {}
};

// A change to settings locked after opening a file with its user password:
// "User cannot change encryption settings". Unavailable (refused).
class EEncryptionSettingsLocked : public EPDFCryptError {
 public:
  EEncryptionSettingsLocked()
      : EPDFCryptError("User cannot change encryption settings", ErrorKind::unavailable) {}
};

// An encryption dictionary this handler cannot decrypt (AES, other security
// handlers, unknown versions). The message names what was found. Unsupported.
class EUnsupportedEncryption : public EPDFCryptError {
 public:
  explicit EUnsupportedEncryption(const std::string& what)
      : EPDFCryptError(what, ErrorKind::unsupported) {}
};

}  // namespace qp
