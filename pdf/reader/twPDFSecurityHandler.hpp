#pragma once
// The standard security handler as the PDF reader needs it: reads an
// /Encrypt dictionary (V 1, 2 and 4 with RC4 or AES-128 crypt filters,
// V 5 with AES-256, revisions 2 to 6, /Identity filters, EncryptMetadata),
// checks a password and decrypts strings and streams. The same key
// encrypts again when a document is saved with its own encryption, so both
// of its passwords keep working.
//
// RC4 keys come from the key computations the writer uses; AES and the
// SHA-2 hashes of revisions 5 and 6 come from OpenSSL's libcrypto. Any
// other security handler, version or revision raises EUnsupportedEncryption.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/reader/twPDFObjects.hpp"
#include "pdf/twPDFCryptRandom.hpp"
#include "pdf/twPDFEncryptionSettings.hpp"

namespace qp {

enum class TtwPDFCipherMethod : std::uint8_t { Identity, RC4, AESV2, AESV3 };

class TtwPDFSecurityHandler {
 public:
  // encrypt: the resolved /Encrypt dictionary; fileId: the bytes of the
  // first /ID element (may be empty).
  TtwPDFSecurityHandler(const TtwPDFDictObject& encrypt, std::string fileId);

  // Tries the password as owner password, then as user password.
  bool Authenticate(std::string_view password);
  bool Authenticated() const { return !key_.empty(); }
  bool OwnerAuthenticated() const { return owner_; }

  int V() const { return V_; }
  int R() const { return R_; }
  int KeyBits() const { return static_cast<int>(keyLength_ * 8); }
  std::int32_t P() const { return P_; }
  bool EncryptMetadata() const { return encryptMetadata_; }
  TtwPDFCipherMethod StringMethod() const { return strF_; }
  TtwPDFCipherMethod StreamMethod() const { return stmF_; }
  // What the user may do: everything after an owner password opening.
  TtwUserPermissions Permissions() const;
  // Whether pages may be inserted: Modify for revision 2, Assemble or
  // Modify from revision 3 on, or owner rights.
  bool MayAssemble() const;
  // "RC4 40-bit", "RC4 128-bit", "AES-128", "AES-256".
  std::string Describe() const;

  std::string DecryptString(std::string_view bytes, std::uint32_t number, std::uint16_t generation) const;
  // A stream's data; the dictionary tells /Crypt filters and metadata apart.
  std::string DecryptStream(std::string_view bytes, const TtwPDFDictObject& dict, std::uint32_t number,
                            std::uint16_t generation) const;
  std::string EncryptString(std::string_view bytes, std::uint32_t number, std::uint16_t generation,
                            const TtwRandomBytes& random) const;
  std::string EncryptStream(std::string_view bytes, const TtwPDFDictObject& dict, std::uint32_t number,
                            std::uint16_t generation, const TtwRandomBytes& random) const;

 private:
  TtwPDFCipherMethod MethodOf(const TtwPDFDictObject& encrypt, std::string_view key) const;
  bool StreamUsesIdentity(const TtwPDFDictObject& dict) const;
  std::vector<std::uint8_t> ObjectKeyFor(TtwPDFCipherMethod m, std::uint32_t number, std::uint16_t generation) const;
  std::string Decrypt(TtwPDFCipherMethod m, std::string_view bytes, std::uint32_t n, std::uint16_t g) const;
  std::string Encrypt(TtwPDFCipherMethod m, std::string_view bytes, std::uint32_t n, std::uint16_t g,
                      const TtwRandomBytes& random) const;
  bool AuthenticateLegacy(std::string_view password);
  bool AuthenticateAES256(std::string_view password);

  int V_ = 0, R_ = 2;
  std::size_t keyLength_ = 5;
  std::int32_t P_ = -4;
  bool encryptMetadata_ = true;
  TtwPDFCipherMethod strF_ = TtwPDFCipherMethod::RC4, stmF_ = TtwPDFCipherMethod::RC4;
  std::string fileId_, O_, U_, OE_, UE_;
  std::vector<std::uint8_t> key_;
  bool owner_ = false;
};

}  // namespace qp
