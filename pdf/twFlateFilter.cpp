/*
 * Deflates and inflates byte strings through zlib in a loop over a fixed stack buffer; the stream
 * forms load the whole source, call the string forms and wrap the result. In both directions a
 * ZStream owns the zlib state, and started() must follow a successful init so that the destructor
 * ends it, also when an exception leaves the loop. Compression has to reach the end marker or it
 * raises an error, while decompression keeps what it has when the input merely stops early.
 */
#include "pdf/twFlateFilter.hpp"

#include <zlib.h>

#include <algorithm>
#include <limits>

namespace qp {

namespace {

// Owns a z_stream for deflate or inflate and ends it on every path.
class ZStream {
 public:
  explicit ZStream(bool deflating) : deflating_(deflating) {}
  ~ZStream() {
    if (!started_) return;
    if (deflating_) deflateEnd(&z_);
    else inflateEnd(&z_);
  }
  // A copy would end the same zlib state a second time.
  ZStream(const ZStream&) = delete;
  ZStream& operator=(const ZStream&) = delete;

  z_stream& get() { return z_; }
  void started() { started_ = true; }

 private:
  z_stream z_{};
  bool deflating_;
  bool started_ = false;
};

constexpr std::size_t kChunk = 10240;

}  // namespace

int TtwFlateFilter::ZlibLevel(int level) {
  switch (std::clamp(level, 0, 3)) {
    case 0: return 0;
    case 1: return 1;
    case 2: return Z_DEFAULT_COMPRESSION;
    default: return 9;
  }
}

std::string TtwFlateFilter::EncodeStringLevel(std::string_view text, int level) {
  ZStream zs(true);
  z_stream& z = zs.get();
  if (deflateInit(&z, ZlibLevel(level)) != Z_OK) throw EFilterError("Flate: cannot start compression", ErrorKind::unavailable);
  zs.started();
  std::string out;
  // deflate takes at most uInt bytes at once; feed larger input in slices.
  std::size_t offset = 0;
  char buffer[kChunk];
  for (;;) {
    // With a 32-bit uInt, 5 GiB of text goes in as 4294967295 bytes and then 1073741825, and only
    // the second slice carries Z_FINISH. Empty text finishes in the first round.
    const std::size_t slice = std::min<std::size_t>(text.size() - offset, std::numeric_limits<uInt>::max());
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data() + offset));
    z.avail_in = static_cast<uInt>(slice);
    offset += slice;
    const int flush = offset == text.size() ? Z_FINISH : Z_NO_FLUSH;
    int rc;
    do {
      z.next_out = reinterpret_cast<Bytef*>(buffer);
      z.avail_out = kChunk;
      rc = deflate(&z, flush);
      if (rc == Z_STREAM_ERROR) throw EFilterError("Flate: compression failed", ErrorKind::internal);
      // A completely filled buffer means deflate may hold more output, so it is called again; room
      // left over means the slice is used up and next_in may move on.
      out.append(buffer, kChunk - z.avail_out);
    } while (z.avail_out == 0);
    if (flush == Z_FINISH) {
      if (rc != Z_STREAM_END) throw EFilterError("Flate: compression failed", ErrorKind::internal);
      break;
    }
  }
  return out;
}

std::string TtwFlateFilter::DecodeString(std::string_view text) {
  ZStream zs(false);
  z_stream& z = zs.get();
  if (inflateInit(&z) != Z_OK) throw EFilterError("Flate: cannot start decompression", ErrorKind::unavailable);
  zs.started();
  std::string out;
  std::size_t offset = 0;
  char buffer[kChunk];
  for (;;) {
    // Input is refilled only once it is used up, because inflate can stop with bytes left when the
    // output buffer is full.
    if (z.avail_in == 0 && offset < text.size()) {
      const std::size_t slice = std::min<std::size_t>(text.size() - offset, std::numeric_limits<uInt>::max());
      z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data() + offset));
      z.avail_in = static_cast<uInt>(slice);
      offset += slice;
    }
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = kChunk;
    const int rc = inflate(&z, Z_NO_FLUSH);
    const std::size_t produced = kChunk - z.avail_out;
    // Checked before the append, so out never grows past the limit. The inner min keeps the
    // subtraction from wrapping: with a limit of 100 and 95 bytes held, 10 more exceed the
    // remaining 5.
    if (produced > MaxDecodedSize - std::min(out.size(), MaxDecodedSize))
      throw EFilterError("Flate: decoded data exceeds the size limit", ErrorKind::limit);
    out.append(buffer, produced);
    if (rc == Z_STREAM_END) break;
    if (rc == Z_DATA_ERROR || rc == Z_NEED_DICT) throw EFilterError("Flate: damaged compressed data");
    if (rc == Z_MEM_ERROR) throw EFilterError("Flate: out of memory", ErrorKind::unavailable);
    // No progress possible: the input ended before the deflate data did.
    if (rc == Z_BUF_ERROR || (produced == 0 && z.avail_in == 0 && offset == text.size())) break;
  }
  return out;
}

std::unique_ptr<TtwExtMemStream> TtwFlateFilter::EncodeStreamLevel(TtwStream& stream, int level) {
  return MakeFilterStream(EncodeStringLevel(ReadWholeStream(stream), level));
}

std::unique_ptr<TtwExtMemStream> TtwFlateFilter::EncodeStream(TtwStream& stream) {
  return EncodeStreamLevel(stream, kDefaultLevel);
}

std::string TtwFlateFilter::EncodeString(std::string_view text) {
  return EncodeStringLevel(text, kDefaultLevel);
}

std::unique_ptr<TtwExtMemStream> TtwFlateFilter::DecodeStream(TtwStream& stream) {
  return MakeFilterStream(DecodeString(ReadWholeStream(stream)));
}

}  // namespace qp
