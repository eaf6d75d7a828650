/*
 * Computes the owner entry, the key and the user entry from the settings, then encrypts strings
 * and streams and writes the dictionary text. The constructor does the whole setup, so the object
 * can encrypt as soon as it exists. Encrypting and decrypting share CryptString and CryptStream,
 * as RC4 applies the same operation both ways.
 */
#include "pdf/twPDFEncryption.hpp"

#include "pdf/twMD5.hpp"
#include "pdf/twPDFCryptErrors.hpp"
#include "pdf/twPDFCryptText.hpp"

namespace qp {

namespace {

std::string PasswordBytes(const std::string& password) {
  auto bytes = Utf8ToPDFDocEncoding(password);
  if (!bytes) throw EPDFCryptError("The password holds characters that PDF passwords cannot represent",
                                   ErrorKind::unsupported);
  return *bytes;
}

}  // namespace

TtwPDFEncryption::TtwPDFEncryption(const TtwPDFEncryptionSettings& settings, const TtwFileIdentifier& fileId,
                                   const TtwRandomBytes& random) {
  SetLevel(settings.Level() == TtwPDFEncryptionLevel::el40bit ? 0 : 1);
  fileId_.assign(fileId.begin(), fileId.end());
  permissions_ = settings.UserPermissions();
  P_ = PermissionsToP(permissions_, settings.Level());

  const std::string user = PasswordBytes(settings.UserPassword());
  // OwnerPassword() reads as empty while the settings are locked, so this takes the effective one;
  // otherwise a file opened with its user password would lose the owner password generated then.
  std::string owner = PasswordBytes(settings.EffectiveOwnerPassword());
  const bool restricted = P_ != -4;
  if (owner.empty() && restricted) {
    generatedOwnerPassword_ = GeneratePassword(random);
    owner = generatedOwnerPassword_;
  }
  const TtwPaddedPassword userPadded = PadPassword(user);
  // With no owner password and no restrictions, O is made from the user password, which then also
  // passes the owner check on opening.
  const TtwPaddedPassword ownerPadded = owner.empty() ? userPadded : PadPassword(owner);
  // The order is fixed: the key depends on O_, and U_ depends on the key.
  O_ = ComputeOwnerEntry(ownerPadded, userPadded, revision_, keyLength_);
  key_ = ComputeEncryptionKey(userPadded, O_, P_, fileId_, revision_, keyLength_);
  U_ = ComputeUserEntry(key_, fileId_, revision_);
}

std::string TtwPDFEncryption::EncryptString(std::string_view text, std::uint32_t objectNumber,
                                            std::uint32_t generation) const {
  return CryptString(text, objectNumber, generation);
}

void TtwPDFEncryption::EncryptStream(TtwExtMemStream& stream, std::uint32_t objectNumber,
                                     std::uint32_t generation) const {
  CryptStream(stream, objectNumber, generation);
}

std::string TtwPDFEncryption::EncryptDictionaryBody() const {
  std::string body = revision_ == 2 ? "/V 1/R 2" : "/V 2/R 3";
  body += "/P " + std::to_string(P_);
  if (revision_ != 2) body += "/Length " + std::to_string(keyLength_ * 8);
  // Hex keeps the binary entries clear of parentheses and backslashes, which a literal string
  // would have to escape.
  body += "/Filter/Standard/O <" + HexUpper(O_) + ">/U <" + HexUpper(U_) + ">\r\n";
  return body;
}

std::string TtwPDFEncryption::FileIdHex() const { return HexUpper(fileId_); }

TtwFileIdentifier TtwPDFEncryption::RandomFileIdentifier(const TtwRandomBytes& random) {
  TtwFileIdentifier id;
  random(id);
  return id;
}

TtwFileIdentifier TtwPDFEncryption::DeterministicFileIdentifier(std::string_view fileName,
                                                                std::string_view creationDate) {
  TtwMD5 md5;
  md5.Update(fileName);
  md5.Update(creationDate);
  return md5.Final();
}

}  // namespace qp
