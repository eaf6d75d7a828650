/*
 * Converts store text to and from one zlib stream, and to and from a list of lines. For saving,
 * joining comes before compression; for loading, decompression comes before splitting. Both
 * directions hold the text to the same size limit, so a text that could be saved is not refused
 * for its size when loaded.
 */
#include "profiles/store_codec.hpp"

#include <zlib.h>

#include <array>
#include <climits>

namespace qp::profiles {

std::string compress_store_text(std::string_view text) {
  if (text.size() > kMaxStoreText) throw EStoreError("The store text is too large to save.", ErrorKind::limit);
  // compressBound gives the worst case, so one call is enough; compress2 then sets size to the
  // real length and the string is cut to it.
  uLongf size = compressBound(static_cast<uLong>(text.size()));
  std::string out(size, '\0');
  int rc = compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                     reinterpret_cast<const Bytef*>(text.data()), static_cast<uLong>(text.size()),
                     Z_DEFAULT_COMPRESSION);
  if (rc != Z_OK) throw EStoreError("The store could not be compressed.", ErrorKind::unavailable);
  out.resize(size);
  return out;
}

std::string decompress_store_text(std::string_view bytes) {
  if (bytes.empty()) throw EStoreError("The store file is empty.");
  // avail_in is an unsigned int, so the cast below would cut off a longer input.
  if (bytes.size() > UINT_MAX) throw EStoreError("The store file is too large.", ErrorKind::limit);
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) throw EStoreError("The store could not be decompressed.", ErrorKind::unavailable);
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  zs.avail_in = static_cast<uInt>(bytes.size());
  std::string out;
  std::array<char, 10240> chunk{};
  int rc = Z_OK;
  // Each round adds at most one chunk: 25000 bytes of text arrive as 10240, 10240 and 4520.
  while (rc == Z_OK) {
    zs.next_out = reinterpret_cast<Bytef*>(chunk.data());
    zs.avail_out = static_cast<uInt>(chunk.size());
    rc = inflate(&zs, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) break;
    out.append(chunk.data(), chunk.size() - zs.avail_out);
    if (out.size() > kMaxStoreText) {
      rc = Z_MEM_ERROR;
      break;
    }
    // Room left in the chunk with no input left means inflate can make no more progress.
    if (rc == Z_OK && zs.avail_in == 0 && zs.avail_out != 0) {
      rc = Z_BUF_ERROR;  // input ended before the stream did
      break;
    }
  }
  // Bytes after the end of the stream count as damage too.
  bool complete = rc == Z_STREAM_END && zs.avail_in == 0;
  inflateEnd(&zs);
  if (!complete) throw EStoreError("The store file is damaged: it is not a complete zlib stream.");
  return out;
}

std::vector<std::string> split_store_lines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t lf = text.find('\n', start);
    if (lf == std::string_view::npos) {
      lines.emplace_back(text.substr(start));
      break;
    }
    std::size_t end = lf;
    // For "a\r\nb", lf is 2 and end moves back to 1, giving "a"; the rest, "b", has no line end
    // and is kept.
    if (end > start && text[end - 1] == '\r') --end;
    lines.emplace_back(text.substr(start, end - start));
    start = lf + 1;
  }
  return lines;
}

std::string join_store_lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& l : lines) {
    text += l;
    text += "\r\n";
  }
  return text;
}

}  // namespace qp::profiles
