#pragma once
// The writer's side of the standard security handler (RC4, revision 2 with
// 40-bit keys or revision 3 with 128-bit keys).
//
// The file identifier is an input: RandomFileIdentifier for ordinary files,
// DeterministicFileIdentifier (MD5 of file name and creation date) for the
// deterministic mode. When the owner password is empty and the permissions
// are restricted, a random owner password is generated, since the empty
// password would otherwise open the file with owner rights.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "pdf/twPDFCryptBase.hpp"
#include "pdf/twPDFCryptRandom.hpp"
#include "pdf/twPDFEncryptionSettings.hpp"

namespace qp {

using TtwFileIdentifier = std::array<std::uint8_t, 16>;

class TtwPDFEncryption : public TtwBasePDFCrypt {
 public:
  // Computes O, the key and U from the settings' passwords (converted to
  // PDFDocEncoding), level and permissions. Raises EPDFCryptError when a
  // password holds characters PDFDocEncoding cannot represent.
  TtwPDFEncryption(const TtwPDFEncryptionSettings& settings, const TtwFileIdentifier& fileId,
                   const TtwRandomBytes& random);

  // The text encrypted for one object; same length as the input.
  std::string EncryptString(std::string_view text, std::uint32_t objectNumber, std::uint32_t generation = 0) const;
  // Replaces the stream's content with its encryption; position 0 after.
  void EncryptStream(TtwExtMemStream& stream, std::uint32_t objectNumber, std::uint32_t generation = 0) const;

  // The /P entry.
  std::int32_t PValue() const { return P_; }
  // The body of the /Encrypt dictionary (without "<<" ">>"):
  // "/V 1/R 2/P -4/Filter/Standard/O <…>/U <…>\r\n" or with
  // "/V 2/R 3" and "/Length 128" for 128 bits.
  std::string EncryptDictionaryBody() const;
  // The identifier as upper-case hex, for "/ID [<…><…>]".
  std::string FileIdHex() const;

  // Whether the owner password was generated; the caller may show it once.
  bool OwnerPasswordGenerated() const { return !generatedOwnerPassword_.empty(); }
  const std::string& GeneratedOwnerPassword() const { return generatedOwnerPassword_; }

  static TtwFileIdentifier RandomFileIdentifier(const TtwRandomBytes& random);
  // MD5 of the file name (with its extension) followed by the creation date
  // text: repeatable, for the deterministic mode only.
  static TtwFileIdentifier DeterministicFileIdentifier(std::string_view fileName, std::string_view creationDate);

 private:
  std::int32_t P_ = 0;
  std::string generatedOwnerPassword_;
};

}  // namespace qp
