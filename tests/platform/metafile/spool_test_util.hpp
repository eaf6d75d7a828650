#pragma once
// Builds EMF spool files by hand for the tests.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tests/platform/metafile/wmf_test_util.hpp"

namespace qp::platform::spool::test {

using wmf::test::put16;
using wmf::test::put32;

inline void put_utf16(std::vector<std::uint8_t>& b, const std::u16string& s) {
  for (char16_t c : s) put16(b, static_cast<std::uint16_t>(c));
  put16(b, 0);
}

// A tiny EMF: EMR_HEADER (88 bytes) and EMR_EOF (20 bytes); `mark` goes into
// the bounds so pages can be told apart.
inline std::vector<std::uint8_t> tiny_emf(std::int32_t mark) {
  std::vector<std::uint8_t> b;
  put32(b, 1);
  put32(b, 88);
  for (int i = 0; i < 4; ++i) put32(b, static_cast<std::uint32_t>(mark + i));  // bounds
  for (int i = 0; i < 4; ++i) put32(b, static_cast<std::uint32_t>(i * 100));   // frame
  put32(b, 0x464D4520);
  put32(b, 0x00010000);
  put32(b, 108);  // nBytes
  put32(b, 2);    // nRecords
  put16(b, 1);    // nHandles
  put16(b, 0);
  put32(b, 0);    // nDescription
  put32(b, 0);    // offDescription
  put32(b, 0);    // nPalEntries
  put32(b, 1024);
  put32(b, 768);
  put32(b, 320);
  put32(b, 240);
  put32(b, 14);   // EMR_EOF
  put32(b, 20);
  put32(b, 0);
  put32(b, 16);
  put32(b, 20);
  return b;
}

// A DEVMODEW of 220 bytes naming the device, with orientation, paper and copies.
inline std::vector<std::uint8_t> devmode(const std::u16string& device, std::int16_t orientation,
                                         std::int16_t paper, std::int16_t copies) {
  std::vector<std::uint8_t> b(220, 0);
  for (std::size_t i = 0; i < device.size() && i < 31; ++i) {
    b[2 * i] = static_cast<std::uint8_t>(device[i] & 0xFF);
    b[2 * i + 1] = static_cast<std::uint8_t>(device[i] >> 8);
  }
  auto set16 = [&](std::size_t at, std::int16_t v) {
    b[at] = static_cast<std::uint8_t>(v & 0xFF);
    b[at + 1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
  };
  set16(64, 0x0401);  // dmSpecVersion
  set16(68, 220);     // dmSize
  set16(76, orientation);
  set16(78, paper);
  set16(86, copies);
  return b;
}

class SplBuilder {
 public:
  // The header record: 16 fixed bytes, the document name and the output
  // device, padded to 4 bytes.
  SplBuilder(const std::u16string& document, const std::u16string& output) {
    std::vector<std::uint8_t> strings;
    const std::uint32_t doc_at = document.empty() ? 0 : 16;
    if (!document.empty()) put_utf16(strings, document);
    const std::uint32_t out_at = output.empty() ? 0 : static_cast<std::uint32_t>(16 + strings.size());
    if (!output.empty()) put_utf16(strings, output);
    put32(bytes, 0x00010000);
    put32(bytes, static_cast<std::uint32_t>(16 + strings.size()));
    put32(bytes, doc_at);
    put32(bytes, out_at);
    bytes.insert(bytes.end(), strings.begin(), strings.end());
    while (bytes.size() % 4) bytes.push_back(0);
  }

  // Appends a record; returns its offset. cjSize is the data's length; the
  // padding to 4 bytes follows the data.
  std::size_t add(std::uint32_t type, std::span<const std::uint8_t> data) {
    const std::size_t at = bytes.size();
    put32(bytes, type);
    put32(bytes, static_cast<std::uint32_t>(data.size()));
    bytes.insert(bytes.end(), data.begin(), data.end());
    while (bytes.size() % 4) bytes.push_back(0);
    return at;
  }

  // Appends an offset record pointing back to `target`.
  std::size_t add_offset(std::uint32_t type, std::size_t target) {
    std::vector<std::uint8_t> data;
    const std::uint64_t back = bytes.size() - target;
    put32(data, static_cast<std::uint32_t>(back & 0xFFFFFFFF));
    put32(data, static_cast<std::uint32_t>(back >> 32));
    return add(type, data);
  }

  std::vector<std::uint8_t> bytes;
};

}  // namespace qp::platform::spool::test
