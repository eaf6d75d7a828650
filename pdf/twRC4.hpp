#pragma once
// The RC4 stream cipher. Encryption and decryption are the same operation.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace qp {

class TtwRC4 {
 public:
  // A key of 1 to 256 bytes; any other length raises EPDFCryptError
  // "RC4: Invalid key length".
  explicit TtwRC4(std::span<const std::uint8_t> key);

  // XORs the bytes in place with the key stream, continuing the stream.
  void Crypt(std::span<std::uint8_t> bytes);

  // One fresh cipher over the whole text.
  static std::string Crypt(std::span<const std::uint8_t> key, std::string_view text);

 private:
  std::uint8_t s_[256];
  std::uint8_t i_ = 0;
  std::uint8_t j_ = 0;
};

}  // namespace qp
