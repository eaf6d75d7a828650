#pragma once
// The on-disk encoding of the store files: the lines of the store, each ended
// by CR LF, compressed as one zlib stream.
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.hpp"

namespace qp::profiles {

// A store file that cannot be decoded (damaged input, the default kind) or
// written (unavailable), or that is over the size limit.
class EStoreError : public Error {
 public:
  explicit EStoreError(const std::string& what, ErrorKind kind = ErrorKind::damaged)
      : Error(kind, what) {}
};

// Largest decompressed text accepted; a store is a few hundred kilobytes at most.
inline constexpr std::size_t kMaxStoreText = 64u * 1024u * 1024u;

// zlib stream (default level) of the text.
std::string compress_store_text(std::string_view text);
// The text inside a zlib stream; throws EStoreError when the bytes are not one
// complete zlib stream or the text would exceed kMaxStoreText.
std::string decompress_store_text(std::string_view bytes);

// Lines of the text: split at CR LF (a lone LF ends a line too); a last line
// without an end is kept, an empty text has no lines.
std::vector<std::string> split_store_lines(std::string_view text);
// Each line followed by CR LF.
std::string join_store_lines(const std::vector<std::string>& lines);

}  // namespace qp::profiles
