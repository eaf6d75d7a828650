#pragma once
// The Flate filter: zlib-format deflate and inflate.
//
// Levels 0..3 map to zlib levels 0 (stored), 1 (fastest), the zlib default
// and 9 (best); levels outside are clamped. Decoding runs until the end of
// the deflate data; data that ends early yields the bytes inflated so far.
// Output beyond MaxDecodedSize is refused, so a small damaged or hostile
// stream cannot exhaust memory.
#include <cstddef>

#include "pdf/twFiltersBase.hpp"

namespace qp {

class TtwFlateFilter : public TtwFilter {
 public:
  static constexpr std::size_t kDefaultMaxDecodedSize = std::size_t{256} << 20;  // 256 MiB
  static constexpr int kDefaultLevel = 2;

  // Largest decoded result; beyond it decoding raises EFilterError.
  std::size_t MaxDecodedSize = kDefaultMaxDecodedSize;

  std::unique_ptr<TtwExtMemStream> EncodeStreamLevel(TtwStream& stream, int level) override;
  std::string EncodeStringLevel(std::string_view text, int level) override;
  // At kDefaultLevel.
  std::unique_ptr<TtwExtMemStream> EncodeStream(TtwStream& stream) override;
  std::string EncodeString(std::string_view text) override;

  std::unique_ptr<TtwExtMemStream> DecodeStream(TtwStream& stream) override;
  std::string DecodeString(std::string_view text) override;

  // The zlib level of a filter level (0..3, clamped).
  static int ZlibLevel(int level);
};

}  // namespace qp
