#pragma once
// What the writer's and the reader's side of the security handler share:
// the algorithm (revision and key length), the file identifier, O, U, the
// key and the RC4 encryption of an object's strings and streams.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/twExtMemStream.hpp"
#include "pdf/twPDFCryptKeys.hpp"

namespace qp {

class TtwBasePDFCrypt {
 public:
  virtual ~TtwBasePDFCrypt() = default;

  // 0: 40-bit key, revision 2; 1: 128-bit key, revision 3. Other values
  // count as 1.
  int Level() const { return keyLength_ == 5 && revision_ == 2 ? 0 : 1; }
  void SetLevel(int level);
  int Revision() const { return revision_; }
  std::size_t KeyLength() const { return keyLength_; }

  const std::vector<std::uint8_t>& FileIdBytes() const { return fileId_; }
  const TtwKeyEntry& O() const { return O_; }
  const TtwKeyEntry& U() const { return U_; }
  // The file key (empty until known).
  std::span<const std::uint8_t> Key() const { return key_; }
  // The permission byte (bit order of TtwUserPermissionsType).
  std::uint8_t Permissions() const { return permissions_.Byte(); }

 protected:
  TtwBasePDFCrypt() = default;
  TtwBasePDFCrypt(const TtwBasePDFCrypt&) = default;
  TtwBasePDFCrypt& operator=(const TtwBasePDFCrypt&) = default;

  // RC4 under the object key; raises EPDFCryptError while no key is known.
  std::string CryptString(std::string_view text, std::uint32_t objectNumber, std::uint32_t generation) const;
  void CryptStream(TtwExtMemStream& stream, std::uint32_t objectNumber, std::uint32_t generation) const;

  int revision_ = 3;
  std::size_t keyLength_ = 16;
  std::vector<std::uint8_t> fileId_;
  TtwKeyEntry O_{};
  TtwKeyEntry U_{};
  std::vector<std::uint8_t> key_;
  TtwUserPermissions permissions_ = TtwUserPermissions::All();
};

}  // namespace qp
