/*
 * Sets revision and key length as a pair and runs RC4 over strings and streams under a key derived
 * for each object from the file key. RC4 undoes itself, so the same methods encrypt and decrypt.
 */
#include "pdf/twPDFCryptBase.hpp"

#include "pdf/twPDFCryptErrors.hpp"
#include "pdf/twRC4.hpp"

namespace qp {

void TtwBasePDFCrypt::SetLevel(int level) {
  revision_ = level == 0 ? 2 : 3;
  keyLength_ = level == 0 ? 5 : 16;
}

std::string TtwBasePDFCrypt::CryptString(std::string_view text, std::uint32_t objectNumber,
                                         std::uint32_t generation) const {
  if (key_.empty()) throw EPDFCryptError("No encryption key: the password was not accepted", ErrorKind::unavailable);
  if (text.empty()) return {};
  return TtwRC4::Crypt(ObjectKey(key_, objectNumber, generation), text);
}

void TtwBasePDFCrypt::CryptStream(TtwExtMemStream& stream, std::uint32_t objectNumber,
                                  std::uint32_t generation) const {
  if (key_.empty()) throw EPDFCryptError("No encryption key: the password was not accepted", ErrorKind::unavailable);
  // Works on a copy because the stream is cleared before the result, which has the same length, is
  // written back.
  std::vector<std::uint8_t> bytes(stream.Bytes().begin(), stream.Bytes().end());
  if (!bytes.empty()) TtwRC4(ObjectKey(key_, objectNumber, generation)).Crypt(bytes);
  stream.Clear();
  stream.WriteBytes(bytes);
  stream.SetPosition(0);
}

}  // namespace qp
