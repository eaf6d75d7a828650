#pragma once
// Helpers for building Windows metafile bytes by hand in tests.
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace qp::platform::wmf::test {

inline void put16(std::vector<std::uint8_t>& b, std::uint16_t v) {
  b.push_back(static_cast<std::uint8_t>(v & 0xFF));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
inline void put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
  put16(b, static_cast<std::uint16_t>(v & 0xFFFF));
  put16(b, static_cast<std::uint16_t>(v >> 16));
}

// A plain 18-byte META_HEADER.
inline std::vector<std::uint8_t> plain_header(std::uint32_t size_words = 0) {
  std::vector<std::uint8_t> b;
  put16(b, 1);
  put16(b, 9);
  put16(b, 0x0300);
  put32(b, size_words);
  put16(b, 0);
  put32(b, 0);
  put16(b, 0);
  return b;
}

// Appends a record with a raw size field and the given parameter words.
inline void put_record(std::vector<std::uint8_t>& b, std::uint32_t size_words,
                       std::uint16_t function, std::initializer_list<std::uint16_t> params = {}) {
  put32(b, size_words);
  put16(b, function);
  for (auto p : params) put16(b, p);
}

// Sets the header's size field of a plain metafile to the length of `b`.
inline void fix_size(std::vector<std::uint8_t>& b) {
  const auto words = static_cast<std::uint32_t>(b.size() / 2);
  for (int i = 0; i < 4; ++i) b[6 + i] = static_cast<std::uint8_t>(words >> (8 * i));
}

}  // namespace qp::platform::wmf::test
