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
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&cinfo);
    std::free(job.out);
    job.out = nullptr;
    std::snprintf(job.message, sizeof job.message, "%s", err.message);
    return false;
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, &job.out, &job.outSize);
  cinfo.image_width = job.width;
  cinfo.image_height = job.rows;
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, job.quality, TRUE);
  if (job.progressive) jpeg_simple_progression(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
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
  for (TColor c : bitmap.Pixels()) {
    rgb.push_back(GetRValue(c));
    rgb.push_back(GetGValue(c));
    rgb.push_back(GetBValue(c));
  }
  Job job{rgb.data(), static_cast<unsigned>(bitmap.Width()), static_cast<unsigned>(bitmap.Height()),
          std::clamp(quality, 1, 100), progressive, nullptr, 0, {}};
  if (!Compress(job)) throw TtwException(std::string("JPEG: ") + job.message);
  std::unique_ptr<unsigned char, decltype(&std::free)> owned(job.out, &std::free);
  auto out = std::make_unique<TtwExtMemStream>();
  out->WriteBytes(owned.get(), job.outSize);
  out->Seek(0, TtwSeekOrigin::soBeginning);
  return out;
}

}  // namespace qp
