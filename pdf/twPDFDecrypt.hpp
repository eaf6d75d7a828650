#pragma once
// The reader's side of the standard security handler: checks a password
// against a file's encryption dictionary and decrypts its strings and
// streams.
//
// The reader fills in the identifier, O, U, P and the method (SetMethod
// looks at /Filter, /V, /R, /Length and the crypt filter's /CFM) before
// Authenticate. RC4 with revisions 2 to 4 is supported; AES and other
// security handlers raise EUnsupportedEncryption instead of producing
// garbage.
#include <cstdint>
#include <string>
#include <string_view>

#include "pdf/twPDFCryptBase.hpp"
#include "pdf/twPDFCryptRandom.hpp"
#include "pdf/twPDFEncryptionSettings.hpp"

namespace qp {

// The entries of an /Encrypt dictionary that choose the algorithm.
struct TtwPDFEncryptionMethod {
  std::string Filter = "Standard";  // /Filter, without the slash
  int V = 0;                        // /V
  int R = 2;                        // /R
  int LengthBits = 40;              // /Length (default 40)
  // For V 4: the /CFM of the crypt filter that /StmF and /StrF name
  // ("V2", "AESV2", "None", …); "Identity" when they name no filter.
  std::string CryptFilterMethod;
  bool EncryptMetadata = true;      // /EncryptMetadata
};

class TtwPDFDecrypt : public TtwBasePDFCrypt {
 public:
  // The random source makes the owner password generated on a user-password
  // opening.
  explicit TtwPDFDecrypt(TtwRandomBytes random = SystemRandomBytes());

  // The first /ID element as a token ("<hex>" or "(literal)") or as text:
  // 32 hex digits, or at most 31 bytes taken as they are. Otherwise
  // EPDFCryptError "Invalid FileId.".
  void SetFileId(std::string_view text);
  void SetFileIdBytes(std::string_view bytes);
  // /O and /U as tokens "<hex>" or "(literal)" or as their 32 bytes;
  // missing, bad or short values raise "Invalid Owner Key." /
  // "Invalid User Key."; longer ones are cut to 32 bytes.
  void SetO(std::string_view text);
  void SetU(std::string_view text);
  void SetP(std::int64_t P);
  // Chooses the revision and key length; EUnsupportedEncryption for what
  // this handler cannot decrypt.
  void SetMethod(const TtwPDFEncryptionMethod& method);

  // Tries the password as owner password, then as user password. On success
  // the settings are filled in (see TtwPDFEncryptionSettings); a user
  // password opening locks them. Returns false for a wrong password.
  bool Authenticate(TtwPDFEncryptionSettings& settings, std::string_view password);
  bool OwnerAuthenticated() const { return ownerAuthenticated_; }
  std::int32_t PValue() const { return P_; }

  // Identity when the file's method is "None" for strings and streams.
  std::string DecryptString(std::string_view text, std::uint32_t objectNumber, std::uint32_t generation = 0) const;
  void DecryptStream(TtwExtMemStream& stream, std::uint32_t objectNumber, std::uint32_t generation = 0) const;

 private:
  bool CheckUser(const TtwPaddedPassword& user);

  TtwRandomBytes random_;
  std::int32_t P_ = -4;
  bool encryptMetadata_ = true;
  bool identity_ = false;
  bool ownerAuthenticated_ = false;
};

}  // namespace qp
