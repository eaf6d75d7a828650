/*
 * Builds all-or-error transfers on Read and Write, which may stop short, and a chunked stream copy
 * on top of those. A copy that throws midway leaves the earlier chunks written.
 */
#include "engine/twStream.hpp"

#include <algorithm>
#include <string>
#include <vector>

namespace qp {

void TtwStream::ReadBuffer(void* buffer, std::size_t count) {
  const std::size_t got = Read(buffer, count);
  if (got != count) {
    throw EReadError(std::to_string(count) + " bytes wanted, " + std::to_string(got) +
                     " available");
  }
}

void TtwStream::WriteBuffer(const void* buffer, std::size_t count) {
  const std::size_t put = Write(buffer, count);
  if (put != count) {
    throw EWriteError(std::to_string(count) + " bytes to write, " + std::to_string(put) +
                      " written");
  }
}

std::int64_t TtwStream::CopyFrom(TtwStream& source, std::int64_t count) {
  if (count < 0) throw EInvalidStream("negative copy count");
  // Zero means the whole source, so it is rewound first; an empty source then skips the loop and
  // returns 0.
  if (count == 0) {
    source.SetPosition(0);
    count = source.Size();
  }
  constexpr std::int64_t kChunk = 64 * 1024;
  std::vector<unsigned char> chunk(static_cast<std::size_t>(std::min(count, kChunk)));
  std::int64_t left = count;
  while (left > 0) {
    // The last chunk may be shorter: 150000 bytes go as 65536, 65536 and 18928.
    const auto n = static_cast<std::size_t>(std::min(left, kChunk));
    source.ReadBuffer(chunk.data(), n);
    WriteBuffer(chunk.data(), n);
    left -= static_cast<std::int64_t>(n);
  }
  return count;
}

}  // namespace qp
