/*
 * Encodes pictures as JPEG through libjpeg in two ways. EncodeJPEG takes a whole bitmap, unpacks
 * it to packed RGB rows and has Compress build the file in memory. TtwJPEGWriter takes rows one by
 * one: the library fills a fixed buffer, the destination callbacks move it to a pending list, and
 * Drain writes that list to the caller's stream after the library call has returned. Rows must
 * come in order and in full, and Finish must follow the last one. Both ways share ErrorManager,
 * whose long jump becomes a false result and then a TtwException.
 */
#include "engine/twJPEGEncoder.hpp"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "engine/twExceptions.hpp"

namespace qp {

namespace {

// libjpeg reports fatal errors through error_exit, which must not return.
// It jumps back to Compress, whose frame holds no objects with destructors.
struct ErrorManager {
  // Must stay the first member: OnError gets a pointer to this base and casts it to the whole
  // ErrorManager.
  jpeg_error_mgr base;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void OnError(j_common_ptr info) {
  auto* err = reinterpret_cast<ErrorManager*>(info->err);
  (*info->err->format_message)(info, err->message);
  std::longjmp(err->jump, 1);
}

void OnMessage(j_common_ptr, int) {}  // warnings and traces stay silent

// Plain data only, held by the caller and passed by reference, so out and message outlive a jump
// in Compress.
struct Job {
  const std::uint8_t* rgb;  // width * 3 bytes per row, `rows` rows
  unsigned width, rows;
  int quality;
  bool progressive;
  unsigned char* out;
  unsigned long outSize;
  char message[JMSG_LENGTH_MAX];
};

// Returns false with job.message set on failure; job.out is then freed.
bool Compress(Job& job) {
  jpeg_compress_struct cinfo;
  ErrorManager err;
  cinfo.err = jpeg_std_error(&err.base);
  err.base.error_exit = OnError;
  err.base.emit_message = OnMessage;
  err.message[0] = 0;
  // setjmp gives 0 when armed here and 1 when OnError jumps back, so this block is the failure
  // path of the library calls below.
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&cinfo);
    std::free(job.out);
    job.out = nullptr;
    std::snprintf(job.message, sizeof job.message, "%s", err.message);
    return false;
  }
  jpeg_create_compress(&cinfo);
  // With out null and outSize 0 the library allocates the buffer itself with malloc and grows it,
  // which is why it is released with std::free.
  jpeg_mem_dest(&cinfo, &job.out, &job.outSize);
  cinfo.image_width = job.width;
  cinfo.image_height = job.rows;
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  // Quality and progression come after jpeg_set_defaults, which would overwrite them. TRUE keeps
  // the quantisation values within the 8 bits of baseline JPEG.
  jpeg_set_quality(&cinfo, job.quality, TRUE);
  if (job.progressive) jpeg_simple_progression(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    // The cast comes first so that the offset is computed in size_t: row 30000 of a 50000 pixel
    // wide picture starts at byte 4,500,000,000, beyond 32 bits.
    JSAMPROW row = const_cast<JSAMPROW>(job.rgb + static_cast<std::size_t>(cinfo.next_scanline) * job.width * 3);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return true;
}

}  // namespace

std::unique_ptr<TtwExtMemStream> EncodeJPEG(const TBitmap& bitmap, int quality, bool progressive) {
  if (bitmap.Empty()) throw TtwException("JPEG: the bitmap is empty");
  std::vector<std::uint8_t> rgb;
  rgb.reserve(static_cast<std::size_t>(bitmap.Width()) * bitmap.Height() * 3);
  // Rows are packed without padding, matching the width * 3 stride Compress steps by.
  for (TColor c : bitmap.Pixels()) {
    rgb.push_back(GetRValue(c));
    rgb.push_back(GetGValue(c));
    rgb.push_back(GetBValue(c));
  }
  Job job{rgb.data(), static_cast<unsigned>(bitmap.Width()), static_cast<unsigned>(bitmap.Height()),
          std::clamp(quality, 1, 100), progressive, nullptr, 0, {}};
  if (!Compress(job)) throw TtwException(std::string("JPEG: ") + job.message);
  // Takes ownership before the stream is created, so an exception from there on still frees the
  // library's buffer.
  std::unique_ptr<unsigned char, decltype(&std::free)> owned(job.out, &std::free);
  auto out = std::make_unique<TtwExtMemStream>();
  out->WriteBytes(owned.get(), job.outSize);
  out->Seek(0, TtwSeekOrigin::soBeginning);
  return out;
}

// ---- the row writer ------------------------------------------------------------------

namespace {

constexpr std::size_t kJPEGBuffer = 64 * 1024;

// base must stay first, since the callbacks cast the library's pointer back to Destination. The
// two pointers refer to vectors owned by Impl.
struct Destination {
  jpeg_destination_mgr base;
  std::uint8_t* buffer;
  std::vector<std::uint8_t>* pending;
};

void InitDestination(j_compress_ptr cinfo) {
  auto* d = reinterpret_cast<Destination*>(cinfo->dest);
  d->base.next_output_byte = d->buffer;
  d->base.free_in_buffer = kJPEGBuffer;
}

boolean EmptyBuffer(j_compress_ptr cinfo) {
  auto* d = reinterpret_cast<Destination*>(cinfo->dest);
  // Takes the whole buffer without looking at free_in_buffer, which the library does not keep
  // current when it calls this.
  d->pending->insert(d->pending->end(), d->buffer, d->buffer + kJPEGBuffer);
  d->base.next_output_byte = d->buffer;
  d->base.free_in_buffer = kJPEGBuffer;
  return TRUE;
}

void TermDestination(j_compress_ptr cinfo) {
  auto* d = reinterpret_cast<Destination*>(cinfo->dest);
  // Here free_in_buffer is current, so only the used part is taken: with 60000 of 65536 bytes
  // free, 5536 are appended.
  d->pending->insert(d->pending->end(), d->buffer, d->buffer + (kJPEGBuffer - d->base.free_in_buffer));
  d->base.next_output_byte = d->buffer;
  d->base.free_in_buffer = kJPEGBuffer;
}

}  // namespace

// Lives on the heap and never moves, because cinfo points to err and dest, and dest points to
// buffer and pending.
struct TtwJPEGWriter::Impl {
  jpeg_compress_struct cinfo;
  ErrorManager err;
  Destination dest;
  std::vector<std::uint8_t> buffer = std::vector<std::uint8_t>(kJPEGBuffer);
  std::vector<std::uint8_t> pending;
  std::vector<std::uint8_t> row;
  // created guards the destructor: a constructor that throws on the size check leaves cinfo
  // uninitialised, and it must not be destroyed then.
  bool created = false, finished = false;
  ~Impl() {
    if (created) jpeg_destroy_compress(&cinfo);
  }
};

namespace {

// The library's calls, each inside its own jump target; the frames hold
// nothing with a destructor. False with the message in err on failure.
bool StartCompress(TtwJPEGWriter::Options o, jpeg_compress_struct& cinfo, ErrorManager& err) {
  if (setjmp(err.jump)) return false;
  cinfo.image_width = static_cast<JDIMENSION>(o.Width);
  cinfo.image_height = static_cast<JDIMENSION>(o.Height);
  cinfo.input_components = o.Grey ? 1 : 3;
  cinfo.in_color_space = o.Grey ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, std::clamp(o.Quality, 1, 100), TRUE);
  if (o.Progressive) jpeg_simple_progression(&cinfo);
  if (o.XDensity > 0 && o.YDensity > 0) {
    cinfo.write_JFIF_header = TRUE;
    cinfo.density_unit = 1;
    // The JFIF field has 16 bits; without the limit a density of 100000 would wrap to 34464.
    cinfo.X_density = static_cast<UINT16>(std::min(o.XDensity, 65535));
    cinfo.Y_density = static_cast<UINT16>(std::min(o.YDensity, 65535));
  }
  jpeg_start_compress(&cinfo, TRUE);
  return true;
}

bool WriteScanline(jpeg_compress_struct& cinfo, ErrorManager& err, std::uint8_t* row) {
  // Armed anew on each call, as a jump into a frame that has already returned is undefined.
  if (setjmp(err.jump)) return false;
  JSAMPROW rows[1] = {row};
  jpeg_write_scanlines(&cinfo, rows, 1);
  return true;
}

bool FinishCompress(jpeg_compress_struct& cinfo, ErrorManager& err) {
  if (setjmp(err.jump)) return false;
  jpeg_finish_compress(&cinfo);
  return true;
}

}  // namespace

TtwJPEGWriter::TtwJPEGWriter(TtwStream& out, const Options& options) : out_(out), impl_(std::make_unique<Impl>()) {
  if (options.Width < 1 || options.Height < 1 || options.Width > 65500 || options.Height > 65500)
    throw TtwException("JPEG: a picture of " + std::to_string(options.Width) + " x " + std::to_string(options.Height) +
                       " pixels is outside 1..65500 a side", ErrorKind::limit);
  auto& m = *impl_;
  m.cinfo.err = jpeg_std_error(&m.err.base);
  m.err.base.error_exit = OnError;
  m.err.base.emit_message = OnMessage;
  m.err.message[0] = 0;
  // Creation clears cinfo except for err, so the error manager is set before it and the
  // destination after it.
  jpeg_create_compress(&m.cinfo);
  m.created = true;
  m.dest.base.init_destination = InitDestination;
  m.dest.base.empty_output_buffer = EmptyBuffer;
  m.dest.base.term_destination = TermDestination;
  m.dest.buffer = m.buffer.data();
  m.dest.pending = &m.pending;
  m.cinfo.dest = &m.dest.base;
  m.row.resize(static_cast<std::size_t>(options.Width) * (options.Grey ? 1 : 3));
  if (!StartCompress(options, m.cinfo, m.err)) throw TtwException(std::string("JPEG: ") + m.err.message);
  Drain();
}

TtwJPEGWriter::~TtwJPEGWriter() = default;

// Pending receives full 64 KB blocks and, at the end, the remainder, so a small picture reaches
// the stream only in Finish. Writing here rather than in the callbacks keeps stream exceptions out
// of the library's C frames.
void TtwJPEGWriter::Drain() {
  auto& p = impl_->pending;
  if (p.empty()) return;
  out_.WriteBuffer(p.data(), p.size());
  p.clear();
}

void TtwJPEGWriter::WriteRow(std::span<const std::uint8_t> samples) {
  auto& m = *impl_;
  if (m.finished) throw TtwException("JPEG: the picture is already finished");
  if (samples.size() != m.row.size()) throw TtwException("JPEG: a row of the wrong length");
  // The library would only warn about surplus rows and drop them, and OnMessage silences warnings.
  if (m.cinfo.next_scanline >= m.cinfo.image_height) throw TtwException("JPEG: more rows than the picture has");
  std::copy(samples.begin(), samples.end(), m.row.begin());
  if (!WriteScanline(m.cinfo, m.err, m.row.data())) throw TtwException(std::string("JPEG: ") + m.err.message);
  Drain();
}

// A second call after success does nothing. Missing rows are caught before the library is asked to
// finish, so the caller can still write them and call again.
void TtwJPEGWriter::Finish() {
  auto& m = *impl_;
  if (m.finished) return;
  if (m.cinfo.next_scanline != m.cinfo.image_height) throw TtwException("JPEG: fewer rows than the picture has");
  if (!FinishCompress(m.cinfo, m.err)) throw TtwException(std::string("JPEG: ") + m.err.message);
  m.finished = true;
  Drain();
}

}  // namespace qp
