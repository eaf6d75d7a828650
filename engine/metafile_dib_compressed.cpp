// Device-independent bitmaps that carry a JPEG (BI_JPEG) or PNG (BI_PNG)
// file as their bits: the picture's own pixels, its size from the file.
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>

#include "engine/metafile_dib.hpp"
#include "platform/graphics/png_reader.hpp"

namespace qp::mfp {

namespace {

// libjpeg reports fatal errors through error_exit, which must not return.
// It jumps back to read_jpeg, whose frame holds no objects with destructors.
struct JpegErrors {
  // Must stay the first member: libjpeg hands back only a pointer to the base, and on_error casts
  // that address to the whole JpegErrors to reach jump.
  jpeg_error_mgr base;
  std::jmp_buf jump;
};

void on_error(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1); }
// Silences warnings and trace messages, which libjpeg's own handler would print to stderr. A
// warning does not stop the decoding.
void on_message(j_common_ptr, int) {}

// Decodes into a malloc'd buffer of 0xFFRRGGBB pixels; false when libjpeg fails.
bool read_jpeg(const std::uint8_t* bytes, std::size_t size, std::uint32_t** pixels, unsigned* width,
               unsigned* height) {
  jpeg_decompress_struct cinfo;
  JpegErrors err;
  unsigned char* row = nullptr;
  *pixels = nullptr;
  // The error manager has to be in place before jpeg_create_decompress, which can already report
  // an error through it.
  cinfo.err = jpeg_std_error(&err.base);
  err.base.error_exit = on_error;
  err.base.emit_message = on_message;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    std::free(*pixels);
    std::free(row);
    *pixels = nullptr;
    return false;
  }
  jpeg_create_decompress(&cinfo);
  // libjpeg reads straight from the caller's bytes, so they must outlive the decoding.
  jpeg_mem_src(&cinfo, bytes, static_cast<unsigned long>(size));
  jpeg_read_header(&cinfo, TRUE);
  // Takes effect only between jpeg_read_header, which fills in defaults, and
  // jpeg_start_decompress.
  cinfo.out_color_space = JCS_RGB;
  // Checks the header's size before any pixel buffer is allocated; the product is taken in 64 bits
  // so that it cannot wrap below the cap.
  if (std::uint64_t(cinfo.image_width) * cinfo.image_height > kMaxDibPixels || cinfo.image_width == 0 ||
      cinfo.image_height == 0) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_start_decompress(&cinfo);
  *width = cinfo.output_width;
  *height = cinfo.output_height;
  *pixels = static_cast<std::uint32_t*>(std::malloc(std::size_t(*width) * *height * sizeof(std::uint32_t)));
  row = static_cast<unsigned char*>(std::malloc(std::size_t(*width) * 3));
  // The loop below reads three bytes per pixel from a row of width * 3 bytes, so any other
  // component count is refused.
  if (!*pixels || !row || cinfo.output_components != 3) {
    jpeg_destroy_decompress(&cinfo);
    std::free(*pixels);
    std::free(row);
    *pixels = nullptr;
    return false;
  }
  while (cinfo.output_scanline < cinfo.output_height) {
    // Taken before the read, because jpeg_read_scanlines advances output_scanline.
    const unsigned y = cinfo.output_scanline;
    JSAMPROW rows[1] = {row};
    jpeg_read_scanlines(&cinfo, rows, 1);
    // Row bytes 12 34 56 (hex) become the pixel 0xFF123456.
    for (unsigned x = 0; x < *width; ++x)
      (*pixels)[std::size_t(y) * *width + x] = 0xFF000000u | std::uint32_t(row[3 * x]) << 16 |
                                               std::uint32_t(row[3 * x + 1]) << 8 | row[3 * x + 2];
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  std::free(row);
  return true;
}

}  // namespace

std::optional<MfpBitmap> decode_compressed_dib(std::uint32_t compression, std::span<const std::uint8_t> bits) {
  if (bits.empty()) return std::nullopt;
  if (compression == 5) {  // BI_PNG
    // The reader gets the same pixel cap as the JPEG path.
    auto img = platform::graphics::read_png(bits, kMaxDibPixels);
    if (!img) return std::nullopt;
    MfpBitmap out;
    out.width = img->width;
    out.height = img->height;
    out.pixels = std::move(img->pixels);
    out.source_bits = 32;
    return out;
  }
  if (compression != 4) return std::nullopt;  // BI_JPEG
  std::uint32_t* pixels = nullptr;
  unsigned w = 0, h = 0;
  // On success the malloc'd buffer belongs to this function, which copies it into the vector and
  // then frees it.
  if (!read_jpeg(bits.data(), bits.size(), &pixels, &w, &h)) return std::nullopt;
  MfpBitmap out;
  out.width = static_cast<std::int32_t>(w);
  out.height = static_cast<std::int32_t>(h);
  out.pixels.assign(pixels, pixels + std::size_t(w) * h);
  out.source_bits = 24;
  std::free(pixels);
  return out;
}

}  // namespace qp::mfp
