/*
 * Shuffles a 256-byte permutation by the key, then draws key stream bytes from it while shuffling
 * on. The state lives between calls, so data must be passed in order, and decrypting needs a new
 * object with the same key.
 */
#include "pdf/twRC4.hpp"

#include <utility>

#include "pdf/twPDFCryptErrors.hpp"

namespace qp {

TtwRC4::TtwRC4(std::span<const std::uint8_t> key) {
  if (key.empty() || key.size() > 256) throw EPDFCryptError("RC4: Invalid key length", ErrorKind::internal);
  for (int k = 0; k < 256; ++k) s_[k] = static_cast<std::uint8_t>(k);
  std::uint8_t j = 0;
  for (std::size_t k = 0; k < 256; ++k) {
    // Shorter keys repeat; sums wrap modulo 256.
    j = static_cast<std::uint8_t>(j + s_[k] + key[k % key.size()]);
    std::swap(s_[k], s_[j]);
  }
}

void TtwRC4::Crypt(std::span<std::uint8_t> bytes) {
  for (auto& b : bytes) {
    i_ = static_cast<std::uint8_t>(i_ + 1);
    j_ = static_cast<std::uint8_t>(j_ + s_[i_]);
    std::swap(s_[i_], s_[j_]);
    b ^= s_[static_cast<std::uint8_t>(s_[i_] + s_[j_])];
  }
}

std::string TtwRC4::Crypt(std::span<const std::uint8_t> key, std::string_view text) {
  std::string out(text);
  TtwRC4 rc4(key);
  rc4.Crypt(std::span(reinterpret_cast<std::uint8_t*>(out.data()), out.size()));
  return out;
}

}  // namespace qp
