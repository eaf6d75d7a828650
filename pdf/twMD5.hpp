#pragma once
// The MD5 message digest (RFC 1321), as the PDF standard security handler
// uses it for keys and file identifiers.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace qp {

using TtwMD5Digest = std::array<std::uint8_t, 16>;

class TtwMD5 {
 public:
  TtwMD5() { Reset(); }

  void Reset();
  void Update(std::span<const std::uint8_t> bytes);
  void Update(std::string_view bytes);
  // The digest of everything given since the last reset; resets afterwards.
  TtwMD5Digest Final();

  static TtwMD5Digest Digest(std::string_view bytes);
  static TtwMD5Digest Digest(std::span<const std::uint8_t> bytes);

 private:
  void Block(const std::uint8_t* block);

  std::uint32_t state_[4];
  std::uint64_t length_ = 0;  // bytes given so far
  std::uint8_t buffer_[64];
  std::size_t buffered_ = 0;
};

}  // namespace qp
