// Picture files decoded to pixels, each kind through its own library, with
// the resolution the file states.
#include "engine/picture_file.hpp"

#include <gif_lib.h>
#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

#include "platform/error.hpp"
#include "platform/graphics/png_reader.hpp"

namespace qp::mfp {

namespace {

// The alpha byte of a fully opaque pixel; pixels are held as 0xAARRGGBB with straight, not
// premultiplied, colours.
constexpr std::uint32_t kOpaque = 0xFF000000u;

// A resolution a file states is used when it is a number a picture could
// have been made at; anything else counts as none.
bool usable_dpi(double x, double y) {
  // The finiteness tests keep out NaN and infinity, which a damaged or odd resolution field can
  // produce. A stated 0 or a negative value fails the lower bound.
  return std::isfinite(x) && std::isfinite(y) && x >= 1 && y >= 1 && x <= 1e6 && y <= 1e6;
}

// Stores both axes or neither. An unusable pair leaves the page as it was, with resolution_given
// still unset, which decode_jpeg relies on to try a second source.
void set_resolution(PicturePage& page, double x, double y) {
  if (!usable_dpi(x, y)) return;
  page.dpi_x = x;
  page.dpi_y = y;
  page.resolution_given = true;
}

std::string kind_prefix(PictureKind kind) { return std::string(picture_kind_name(kind)) + ": "; }

// Refuses a picture of more pixels than the limit, before anything is read.
void check_size(PictureKind kind, std::uint64_t width, std::uint64_t height,
                std::uint64_t max_pixels) {
  // An empty picture counts as damage, not as a limit, so callers can tell the two exceptions
  // apart.
  if (width == 0 || height == 0)
    throw DamagedInput(kind_prefix(kind) + "a picture of " + std::to_string(width) + " x " +
                       std::to_string(height) + " pixels");
  // Sides that fit in 32 bits cannot overflow this 64-bit product, so a huge picture cannot wrap
  // round to a small count.
  if (width * height > max_pixels)
    throw OverLimit(kind_prefix(kind) + std::to_string(width) + " x " + std::to_string(height) +
                    " pixels, more than the " + std::to_string(max_pixels) + " a picture may have");
}

// Reads without a bounds check: the caller must know that at + 3 lies inside the bytes.
std::uint32_t le32(std::span<const std::uint8_t> b, std::size_t at) {
  return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
         std::uint32_t(b[at + 3]) << 24;
}

// Straight colours from premultiplied ones.
std::uint32_t unpremultiply(std::uint32_t a, std::uint32_t r, std::uint32_t g, std::uint32_t b) {
  // Alpha 0 would divide by zero and alpha 255 changes nothing, so both skip the division. With
  // alpha 128 a stored 64 becomes 64 * 255 / 128 = 127. The min holds a colour greater than its
  // alpha to 255.
  if (a != 0 && a != 255) {
    r = std::min<std::uint32_t>(255, r * 255 / a);
    g = std::min<std::uint32_t>(255, g * 255 / a);
    b = std::min<std::uint32_t>(255, b * 255 / a);
  }
  return a << 24 | r << 16 | g << 8 | b;
}

// ---- PNG

PicturePage decode_png(std::span<const std::uint8_t> bytes, std::uint64_t max_pixels) {
  // The header is read on its own first, so that the size is judged before the pixel data is
  // decoded and a size refusal is told apart from damage.
  const auto header = platform::graphics::read_png_header(bytes);
  if (!header) throw DamagedInput("PNG: no image header");
  check_size(PictureKind::png, header->width, header->height, max_pixels);
  // A separate limit on each side: a picture 40000 pixels wide and 1 high may pass the pixel count
  // and is refused here.
  if (header->width > 32767 || header->height > 32767)
    throw OverLimit("PNG: " + std::to_string(header->width) + " x " +
                    std::to_string(header->height) + " pixels, more than 32767 on a side");
  auto image = platform::graphics::read_png(bytes, max_pixels);
  if (!image) throw DamagedInput("PNG: the picture data is damaged or cut short");
  PicturePage page;
  page.pixels.width = image->width;
  page.pixels.height = image->height;
  page.pixels.pixels = std::move(image->pixels);
  page.pixels.source_bits = 32;
  // PNG states pixels per metre, and 0.0254 m is an inch: 11811 per metre gives 299.9994 dpi. Both
  // axes must be present.
  if (header->x_per_metre && header->y_per_metre)
    set_resolution(page, *header->x_per_metre * 0.0254, *header->y_per_metre * 0.0254);
  return page;
}

// ---- JPEG

// The resolution of an Exif block (APP1: "Exif\0\0" and a TIFF structure):
// XResolution, YResolution and ResolutionUnit of its first directory.
bool exif_resolution(const std::uint8_t* data, std::size_t size, double* x, double* y) {
  // 14 bytes are the 6-byte prefix and the 8-byte TIFF header, so the reads up to u32(4) below
  // stay inside the block. Offsets in the block count from t, after the prefix.
  if (size < 14 || std::memcmp(data, "Exif\0\0", 6) != 0) return false;
  const std::uint8_t* t = data + 6;
  const std::size_t n = size - 6;
  // "II" marks little-endian numbers and "MM" big-endian ones; u16 and u32 follow this choice for
  // the rest of the block.
  const bool little = t[0] == 'I' && t[1] == 'I';
  if (!little && !(t[0] == 'M' && t[1] == 'M')) return false;
  auto u16 = [&](std::size_t at) -> std::uint32_t {
    return little ? (t[at] | t[at + 1] << 8) : (t[at] << 8 | t[at + 1]);
  };
  auto u32 = [&](std::size_t at) -> std::uint32_t {
    return little ? (u16(at) | u16(at + 2) << 16) : (u16(at) << 16 | u16(at + 2));
  };
  if (u16(2) != 42) return false;
  const std::size_t ifd = u32(4);
  // The directory offset comes from the file, so the two bytes of the entry count must be shown to
  // lie inside the block before they are read.
  if (ifd + 2 > n) return false;
  double res[2] = {0, 0};
  std::uint32_t unit = 2;  // inches unless the directory says otherwise
  const std::size_t count = u16(ifd);
  for (std::size_t i = 0; i < count; ++i) {
    // Entries are 12 bytes each after the 2-byte count: tag, type, number of values, then the
    // value or its offset at e + 8. A count larger than the block holds ends the loop at the first
    // entry that does not fit.
    const std::size_t e = ifd + 2 + 12 * i;
    if (e + 12 > n) break;
    const std::uint32_t tag = u16(e), type = u16(e + 2);
    if ((tag == 0x011A || tag == 0x011B) && type == 5) {  // RATIONAL
      // A RATIONAL takes 8 bytes, too many for the entry, which holds its offset instead. An
      // offset outside the block skips this entry and the search goes on.
      const std::size_t at = u32(e + 8);
      if (at + 8 > n) continue;
      const std::uint32_t num = u32(at), den = u32(at + 4);
      // Tag 0x011A (x) goes to res[0] and 0x011B (y) to res[1]. A zero denominator leaves the 0
      // that makes the function return false.
      if (den != 0) res[tag - 0x011A] = static_cast<double>(num) / den;
    } else if (tag == 0x0128 && type == 3) {  // SHORT
      // A SHORT sits in the first two bytes of the value field in either byte order, so it is read
      // at e + 8 in both cases.
      unit = u16(e + 8);
    }
  }
  // Unit 1 means that the numbers give only an aspect ratio, so they are not a resolution.
  if (unit != 2 && unit != 3) return false;
  // Dots per centimetre become dots per inch: 118 per cm gives 299.72 dpi.
  const double k = unit == 3 ? 2.54 : 1;
  *x = res[0] * k;
  *y = res[1] * k;
  // x and y are written even when this is false; the caller must use them only after true.
  return res[0] > 0 && res[1] > 0;
}

// libjpeg reports fatal errors through error_exit, which must not return.
// It jumps back to read_jpeg, whose frame holds no objects with
// destructors; everything read_jpeg gives back is plain data.
struct JpegErrors {
  // Must stay the first member: the callbacks get a pointer to this base from libjpeg and cast it
  // to the whole JpegErrors.
  jpeg_error_mgr base;
  std::jmp_buf jump;
  char fatal[JMSG_LENGTH_MAX];
  char warning[JMSG_LENGTH_MAX];
  int warnings;
  bool cut_short;
};

void on_jpeg_error(j_common_ptr info) {
  auto* e = reinterpret_cast<JpegErrors*>(info->err);
  (*info->err->format_message)(info, e->fatal);
  // Lands in the setjmp branch of read_jpeg, which frees everything and returns false. The message
  // is formatted before the jump because the decompressor is destroyed after it.
  std::longjmp(e->jump, 1);
}

void on_jpeg_message(j_common_ptr info, int level) {
  if (level >= 0) return;  // trace messages
  auto* e = reinterpret_cast<JpegErrors*>(info->err);
  // libjpeg treats a premature end of the data as a warning and fills the rest of the picture; the
  // flag lets decode_jpeg refuse such a picture.
  if (info->err->msg_code == JWRN_JPEG_EOF) e->cut_short = true;
  // Keeps the text of the first warning and counts the rest, so a badly damaged picture cannot
  // pile up messages.
  if (e->warnings++ == 0) (*info->err->format_message)(info, e->warning);
}

struct JpegResult {
  std::uint32_t* pixels;  // malloc'd 0xFFRRGGBB, rows from the top
  unsigned char* row;     // malloc'd, one row as libjpeg gives it
  unsigned width, height;
  bool over_limit;
  int density_unit;  // JFIF: 0 none, 1 dots per inch, 2 dots per centimetre
  unsigned x_density, y_density;
  bool exif;
  double exif_x, exif_y;
};

// Gives back what read_jpeg holds, and failure.
bool jpeg_failed(jpeg_decompress_struct* cinfo, JpegResult* result) {
  // Works at any stage after the setjmp: buffers not yet allocated are null, since read_jpeg
  // clears the result first, and free accepts null. Width, height and over_limit stay set for the
  // caller's message.
  jpeg_destroy_decompress(cinfo);
  std::free(result->pixels);
  std::free(result->row);
  result->pixels = nullptr;
  result->row = nullptr;
  return false;
}

// False when libjpeg fails (errors.fatal says why) or the picture has more
// than max_pixels pixels (result.over_limit).
bool read_jpeg(const std::uint8_t* bytes, std::size_t size, std::uint64_t max_pixels,
               JpegErrors* err, JpegResult* result) {
  jpeg_decompress_struct cinfo;
  // Clearing comes before anything can fail, so that jpeg_failed does not free wild pointers.
  std::memset(result, 0, sizeof *result);
  err->fatal[0] = err->warning[0] = '\0';
  err->warnings = 0;
  err->cut_short = false;
  cinfo.err = jpeg_std_error(&err->base);
  err->base.error_exit = on_jpeg_error;
  err->base.emit_message = on_jpeg_message;
  // The jump target must be set before the first libjpeg call that can fail, as on_jpeg_error
  // jumps to it without a test.
  if (setjmp(err->jump)) return jpeg_failed(&cinfo, result);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, bytes, static_cast<unsigned long>(size));
  // Must come before jpeg_read_header, which discards APP1 markers unless asked to keep them.
  // 0xFFFF covers the longest segment a JPEG can hold.
  jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xFFFF);
  jpeg_read_header(&cinfo, TRUE);
  result->width = cinfo.image_width;
  result->height = cinfo.image_height;
  // Checked after the header and before the pixel buffer is allocated. No exception is thrown
  // here; decode_jpeg turns the flag into one after the clean-up.
  if (cinfo.image_width == 0 || cinfo.image_height == 0 ||
      std::uint64_t(cinfo.image_width) * cinfo.image_height > max_pixels) {
    result->over_limit = true;
    return jpeg_failed(&cinfo, result);
  }
  // Without a JFIF marker the density fields hold only libjpeg's defaults, so density_unit stays 0
  // and decode_jpeg ignores them.
  if (cinfo.saw_JFIF_marker) {
    result->density_unit = cinfo.density_unit;
    result->x_density = cinfo.X_density;
    result->y_density = cinfo.Y_density;
  }
  // APP1 also carries other data, such as XMP, which fails the "Exif" test; the search goes on
  // until a block yields a resolution.
  for (jpeg_saved_marker_ptr m = cinfo.marker_list; m && !result->exif; m = m->next)
    if (m->marker == JPEG_APP0 + 1)
      result->exif = exif_resolution(m->data, m->data_length, &result->exif_x, &result->exif_y);
  // CMYK pictures (Adobe's, with inverted values) are turned into RGB here.
  const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  // Has to be chosen between reading the header and starting the decompression. libjpeg turns YCCK
  // into CMYK but not CMYK into RGB, so the loop below does that last step.
  cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
  jpeg_start_decompress(&cinfo);
  const unsigned width = cinfo.output_width, height = cinfo.output_height;
  const int comps = cinfo.output_components;
  result->pixels =
      static_cast<std::uint32_t*>(std::malloc(std::size_t(width) * height * sizeof(std::uint32_t)));
  // Four bytes a pixel are enough for both the 3-component RGB rows and the 4-component CMYK rows.
  result->row = static_cast<unsigned char*>(std::malloc(std::size_t(width) * 4));
  // The row loop steps by comps and reads p[3] for CMYK, so any other component count is refused.
  // libjpeg has reported nothing here, hence the message written by hand.
  if (!result->pixels || !result->row || comps != (cmyk ? 4 : 3)) {
    std::snprintf(err->fatal, sizeof err->fatal, "%s",
                  result->pixels && result->row ? "unexpected colour components" : "out of memory");
    return jpeg_failed(&cinfo, result);
  }
  const bool inverted = cmyk && cinfo.saw_Adobe_marker;
  while (cinfo.output_scanline < height) {
    // Taken before the read, which advances output_scanline; afterwards it would name the next
    // row.
    const unsigned y = cinfo.output_scanline;
    JSAMPROW rows[1] = {result->row};
    jpeg_read_scanlines(&cinfo, rows, 1);
    std::uint32_t* out = result->pixels + std::size_t(y) * width;
    for (unsigned x = 0; x < width; ++x) {
      const unsigned char* p = result->row + std::size_t(x) * comps;
      std::uint32_t r = p[0], g = p[1], b = p[2];
      if (cmyk) {
        // Inverted CMYK holds 255 - ink: the colour is what the inks leave.
        const std::uint32_t c = inverted ? p[0] : 255u - p[0], m = inverted ? p[1] : 255u - p[1],
                            yy = inverted ? p[2] : 255u - p[2], k = inverted ? p[3] : 255u - p[3];
        // Each value is now 255 for no ink and 0 for full ink, so the product darkens the colour
        // by black: c = 200 and k = 128 give red 200 * 128 / 255 = 100.
        r = c * k / 255;
        g = m * k / 255;
        b = yy * k / 255;
      }
      out[x] = kOpaque | r << 16 | g << 8 | b;
    }
  }
  // This call can still fail and jump, so the row buffer is freed only after it; jpeg_failed would
  // otherwise free it twice.
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  std::free(result->row);
  result->row = nullptr;
  result->width = width;
  result->height = height;
  // From here the pixel buffer belongs to the caller, who must release it with free.
  return true;
}

struct FreeDeleter {
  void operator()(std::uint32_t* p) const { std::free(p); }
};

PicturePage decode_jpeg(std::span<const std::uint8_t> bytes, std::uint64_t max_pixels) {
  JpegErrors err;
  JpegResult r;
  const bool ok = read_jpeg(bytes.data(), bytes.size(), max_pixels, &err, &r);
  // Takes over the malloc'd buffer before any of the throws below; after a failure it is null and
  // nothing is freed.
  const std::unique_ptr<std::uint32_t, FreeDeleter> pixels(r.pixels);
  // Repeats the test that read_jpeg made, this time to throw: DamagedInput for a zero side,
  // OverLimit for too many pixels.
  if (r.over_limit) check_size(PictureKind::jpeg, r.width, r.height, max_pixels);
  if (!ok) throw DamagedInput(std::string("JPEG: ") + (err.fatal[0] ? err.fatal : "not readable"));
  if (err.cut_short) throw DamagedInput(std::string("JPEG: ") + err.warning);
  PicturePage page;
  page.pixels.width = static_cast<std::int32_t>(r.width);
  page.pixels.height = static_cast<std::int32_t>(r.height);
  page.pixels.pixels.assign(pixels.get(), pixels.get() + std::size_t(r.width) * r.height);
  page.pixels.source_bits = 24;
  if (r.density_unit == 1 || r.density_unit == 2) {
    const double k = r.density_unit == 2 ? 2.54 : 1;
    set_resolution(page, r.x_density * k, r.y_density * k);
  }
  // Exif is a fallback, used when JFIF gave no unit or no usable density.
  if (!page.resolution_given && r.exif) set_resolution(page, r.exif_x, r.exif_y);
  // Reports the first warning and the number of the others: three warnings end in "(and 2 more)".
  if (err.warnings > 0)
    page.warning =
        std::string("JPEG: ") + err.warning +
        (err.warnings > 1 ? " (and " + std::to_string(err.warnings - 1) + " more)" : std::string());
  return page;
}

// ---- BMP

PicturePage decode_bmp(std::span<const std::uint8_t> bytes, std::uint64_t max_pixels) {
  // The file header (14 bytes: "BM", size, reserved, offset of the bits),
  // then the DIB's header and colour table.
  if (bytes.size() < 14 + 12) throw DamagedInput("BMP: the file is cut short in its header");
  // The 26 bytes checked above cover both fields: the offset ends at byte 14, the DIB header's
  // size at byte 18.
  const std::uint32_t offset = le32(bytes, 10), header_size = le32(bytes, 14);
  // Compared with the size minus 14 rather than by adding 14 to header_size, which could wrap in
  // 32 bits. The sum in the next test then cannot overflow.
  if (header_size < 12 || header_size > bytes.size() - 14)
    throw DamagedInput("BMP: the file is cut short in its header");
  if (offset < 14 + header_size || offset >= bytes.size())
    throw DamagedInput("BMP: the pixel data offset " + std::to_string(offset) +
                       " lies outside the file");
  // Everything between the file header and the pixel data, so a colour table behind the DIB header
  // is included.
  const auto info = bytes.subspan(14, offset - 14);
  platform::emf::DibHeader h;
  if (!platform::emf::parse_dib_header(info, h))
    throw DamagedInput("BMP: the file is cut short in its header");
  // A negative height means rows stored from the top. The widening to 64 bits lets abs take even
  // the lowest 32-bit value, whose opposite does not fit in 32 bits.
  if (h.compression != 4 && h.compression != 5)
    check_size(
        PictureKind::bmp, static_cast<std::uint64_t>(std::abs(static_cast<std::int64_t>(h.width))),
        static_cast<std::uint64_t>(std::abs(static_cast<std::int64_t>(h.height))), max_pixels);
  auto pixels = decode_dib(info, bytes.subspan(offset));
  if (!pixels || pixels->empty()) throw DamagedInput("BMP: the pixel data is damaged or cut short");
  PicturePage page;
  page.pixels = std::move(*pixels);
  // The 12-byte header has no resolution fields. From 40 bytes on, pixels per metre stand at
  // offsets 24 and 28 of the DIB header: 2835 gives 72.009 dpi. Zero or negative values are
  // ignored by set_resolution.
  if (header_size >= 40) {
    const auto x = static_cast<std::int32_t>(le32(bytes, 14 + 24)),
               y = static_cast<std::int32_t>(le32(bytes, 14 + 28));
    set_resolution(page, x * 0.0254, y * 0.0254);
  }
  return page;
}

// ---- TIFF

// libtiff reading from memory, its messages kept for our errors.
struct TiffSource {
  std::span<const std::uint8_t> bytes;
  std::uint64_t at = 0;
  std::string error, warning;
  int warnings = 0;
};

// Messages longer than 1023 characters are cut; vsnprintf still ends them with a null.
std::string tiff_text(const char* fmt, va_list ap) {
  char text[1024];
  std::vsnprintf(text, sizeof text, fmt, ap);
  return text;
}

int on_tiff_error(TIFF*, void* user, const char*, const char* fmt, va_list ap) {
  auto* s = static_cast<TiffSource*>(user);
  // The first error is kept and later ones are dropped.
  if (s->error.empty()) s->error = tiff_text(fmt, ap);
  // A nonzero result tells libtiff that the message is dealt with, so its global handlers do not
  // print it as well.
  return 1;
}

int on_tiff_warning(TIFF*, void* user, const char*, const char* fmt, va_list ap) {
  auto* s = static_cast<TiffSource*>(user);
  if (s->warnings++ == 0) s->warning = tiff_text(fmt, ap);
  return 1;
}

tmsize_t tiff_read(thandle_t handle, void* data, tmsize_t size) {
  auto* s = static_cast<TiffSource*>(handle);
  if (size < 0) return -1;
  // A seek may have gone past the end; the comparison keeps the subtraction from wrapping, and
  // such a read returns 0 bytes.
  const std::uint64_t left = s->at < s->bytes.size() ? s->bytes.size() - s->at : 0;
  const auto n =
      static_cast<std::size_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(size), left));
  if (n) std::memcpy(data, s->bytes.data() + s->at, n);
  s->at += n;
  return static_cast<tmsize_t>(n);
}

tmsize_t tiff_write(thandle_t, void*, tmsize_t) { return -1; }

toff_t tiff_seek(thandle_t handle, toff_t offset, int whence) {
  auto* s = static_cast<TiffSource*>(handle);
  std::uint64_t base = 0;
  if (whence == SEEK_CUR)
    base = s->at;
  else if (whence == SEEK_END)
    base = s->bytes.size();
  // Refuses a position that would wrap round in 64 bits. A position past the end is accepted, and
  // tiff_read then finds nothing left.
  if (offset > UINT64_MAX - base) return static_cast<toff_t>(-1);
  s->at = base + offset;
  return s->at;
}

// Nothing to release: the bytes belong to the caller.
int tiff_close(thandle_t) { return 0; }
toff_t tiff_size(thandle_t handle) { return static_cast<TiffSource*>(handle)->bytes.size(); }
// Zero means that no mapping is offered, so libtiff fetches its data through tiff_read.
int tiff_map(thandle_t, void**, toff_t*) { return 0; }
void tiff_unmap(thandle_t, void*, toff_t) {}

struct TiffCloser {
  void operator()(TIFF* t) const { TIFFClose(t); }
};

// The largest buffer libtiff may allocate for one strip or tile.
constexpr tmsize_t kMaxTiffAlloc = tmsize_t{256} << 20;

class TiffReader {
 public:
  explicit TiffReader(std::span<const std::uint8_t> bytes) {
    // Only the view is stored: the caller's bytes must outlive the reader, since pages are decoded
    // from them later.
    source_.bytes = bytes;
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    // libtiff keeps the address of source_ for its messages and reads, so a TiffReader must stay
    // where it was built.
    TIFFOpenOptionsSetErrorHandlerExtR(options, on_tiff_error, &source_);
    TIFFOpenOptionsSetWarningHandlerExtR(options, on_tiff_warning, &source_);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, kMaxTiffAlloc);
    // In the mode, "r" is reading and "m" turns memory mapping off.
    tif_.reset(TIFFClientOpenExt("picture", "rm", &source_, tiff_read, tiff_write, tiff_seek,
                                 tiff_close, tiff_size, tiff_map, tiff_unmap, options));
    TIFFOpenOptionsFree(options);
    // Thrown after the options are freed. Errors reported during the opening are already in
    // source_ and go into the message.
    if (!tif_) fail("no readable directory");
  }

  std::size_t pages() {
    const tdir_t n = TIFFNumberOfDirectories(tif_.get());
    if (n == 0) fail("no readable directory");
    if (n > kMaxPicturePages)
      throw OverLimit("TIFF: " + std::to_string(n) + " pages, more than the " +
                      std::to_string(kMaxPicturePages) + " a picture file may have");
    return n;
  }

  PicturePage page(std::size_t index, std::uint64_t max_pixels) {
    const std::string number = "page " + std::to_string(index + 1) + ": ";
    // The limit is tested before the index is cast to tdir_t, so an oversized index cannot be
    // narrowed into that of another page.
    if (index >= kMaxPicturePages || !TIFFSetDirectory(tif_.get(), static_cast<tdir_t>(index)))
      fail(number + "the directory cannot be read");
    // A missing tag leaves its zero, which check_size then refuses as damage.
    std::uint32_t w = 0, h = 0;
    TIFFGetField(tif_.get(), TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif_.get(), TIFFTAG_IMAGELENGTH, &h);
    check_size(PictureKind::tiff, w, h, max_pixels);
    char why[1024] = "";
    // Asks whether libtiff can turn this kind of image into RGBA at all, so an unsupported format
    // is reported as such and not as damage.
    if (!TIFFRGBAImageOK(tif_.get(), why)) throw UnsupportedInput("TIFF: " + number + why);
    std::vector<std::uint32_t> raster(std::size_t{w} * h);
    // Without the orientation argument libtiff would put the bottom row first. The last argument
    // stops at the first read error instead of returning a partly filled picture.
    if (!TIFFReadRGBAImageOriented(tif_.get(), w, h, raster.data(), ORIENTATION_TOPLEFT, 1))
      fail(number + "the picture data is damaged or cut short");
    PicturePage out;
    out.pixels.width = static_cast<std::int32_t>(w);
    out.pixels.height = static_cast<std::int32_t>(h);
    out.pixels.source_bits = 32;
    // libtiff gives 0xAABBGGRR with the alpha premultiplied.
    for (std::uint32_t& p : raster)
      p = unpremultiply(TIFFGetA(p), TIFFGetR(p), TIFFGetG(p), TIFFGetB(p));
    out.pixels.pixels = std::move(raster);
    // TIFFGetField writes through untyped variable arguments, so these must be exactly float and,
    // for the unit, a 16-bit integer.
    float x = 0, y = 0;
    std::uint16_t unit = RESUNIT_INCH;
    if (TIFFGetField(tif_.get(), TIFFTAG_XRESOLUTION, &x) &&
        TIFFGetField(tif_.get(), TIFFTAG_YRESOLUTION, &y) &&
        TIFFGetFieldDefaulted(tif_.get(), TIFFTAG_RESOLUTIONUNIT, &unit) &&
        (unit == RESUNIT_INCH || unit == RESUNIT_CENTIMETER)) {
      // 118 dots per centimetre become 299.72 dpi. A file whose unit is "none" does not get here
      // and has no resolution.
      const double k = unit == RESUNIT_CENTIMETER ? 2.54 : 1;
      set_resolution(out, x * k, y * k);
    }
    if (source_.warnings > 0)
      out.warning =
          "TIFF: " + source_.warning +
          (source_.warnings > 1 ? " (and " + std::to_string(source_.warnings - 1) + " more)"
                                : std::string());
    return out;
  }

 private:
  [[noreturn]] void fail(const std::string& what) {
    throw DamagedInput("TIFF: " + what +
                       (source_.error.empty() ? std::string() : " (" + source_.error + ")"));
  }

  // Declared before tif_ and so destroyed after it: TIFFClose may still call back with this
  // source.
  TiffSource source_;
  std::unique_ptr<TIFF, TiffCloser> tif_;
};

// ---- GIF

struct GifSource {
  std::span<const std::uint8_t> bytes;
  std::size_t at = 0;
};

int gif_read(GifFileType* gif, GifByteType* data, int length) {
  auto* s = static_cast<GifSource*>(gif->UserData);
  if (length <= 0) return 0;
  // at does not pass the size, as each read adds at most what is left, so the subtraction cannot
  // wrap. giflib takes a short count as a failed read.
  const std::size_t n =
      std::min<std::size_t>(static_cast<std::size_t>(length), s->bytes.size() - s->at);
  if (n) std::memcpy(data, s->bytes.data() + s->at, n);
  s->at += n;
  return static_cast<int>(n);
}

struct GifCloser {
  void operator()(GifFileType* gif) const {
    int error = 0;
    // The error code is dropped, because a destructor has no way to report it.
    DGifCloseFile(gif, &error);
  }
};

std::string gif_error(int code) {
  // GifErrorString returns null for codes it does not know.
  const char* text = GifErrorString(code);
  return text ? text : "error " + std::to_string(code);
}

// The first frame on the logical screen; what it does not cover is
// transparent, as are its pixels of the transparent index.
PicturePage decode_gif(std::span<const std::uint8_t> bytes, std::uint64_t max_pixels) {
  GifSource source{bytes, 0};
  int error = 0;
  std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&source, gif_read, &error));
  if (!gif) throw DamagedInput("GIF: " + gif_error(error));
  auto fail = [&](const std::string& what) {
    throw DamagedInput("GIF: " + what + " (" + gif_error(gif->Error) + ")");
  };
  // This value lies below every pixel index, so without a control extension no pixel counts as
  // transparent.
  int transparent = NO_TRANSPARENT_COLOR;
  // Passes over extensions until the first frame, which is decoded and returned from inside the
  // loop. Later frames are not read, so damage behind the first one goes unnoticed.
  for (;;) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) fail("the file is damaged or cut short");
    if (type == TERMINATE_RECORD_TYPE) throw DamagedInput("GIF: the file holds no frame");
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* ext = nullptr;
      if (DGifGetExtension(gif.get(), &code, &ext) == GIF_ERROR) fail("an extension is damaged");
      // ext[0] is the length of the block and its data starts at ext + 1. If several control
      // blocks come before the frame, the last valid one counts.
      if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4) {
        GraphicsControlBlock gcb;
        if (DGifExtensionToGCB(ext[0], ext + 1, &gcb) == GIF_OK) transparent = gcb.TransparentColor;
      }
      // The remaining sub-blocks must be read up to the null that ends them, or the next record
      // would be looked for in the middle of this extension.
      while (ext)
        if (DGifGetExtensionNext(gif.get(), &ext) == GIF_ERROR) fail("an extension is damaged");
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) fail("the file is damaged");
    if (DGifGetImageDesc(gif.get()) == GIF_ERROR) fail("the frame's header is damaged");
    const GifImageDesc& d = gif->Image;
    if (d.Left < 0 || d.Top < 0 || d.Width <= 0 || d.Height <= 0)
      throw DamagedInput("GIF: a frame of " + std::to_string(d.Width) + " x " +
                         std::to_string(d.Height) + " pixels");
    // A frame reaching beyond the logical screen enlarges the picture: a screen 100 wide with a
    // frame 20 wide at left 90 gives 110. So the writes in put stay inside the picture.
    const std::int64_t width = std::max<std::int64_t>(gif->SWidth, std::int64_t{d.Left} + d.Width);
    const std::int64_t height =
        std::max<std::int64_t>(gif->SHeight, std::int64_t{d.Top} + d.Height);
    check_size(PictureKind::gif, static_cast<std::uint64_t>(width),
               static_cast<std::uint64_t>(height), max_pixels);
    // The frame's own colour table takes precedence over the global one.
    const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
    if (!map || !map->Colors) throw DamagedInput("GIF: the frame has no colour table");
    PicturePage page;
    page.pixels.width = static_cast<std::int32_t>(width);
    page.pixels.height = static_cast<std::int32_t>(height);
    page.pixels.source_bits = 8;
    // White with alpha 0, the value left wherever the frame draws nothing.
    page.pixels.pixels.assign(static_cast<std::size_t>(width * height), 0x00FFFFFFu);
    std::vector<GifPixelType> line(static_cast<std::size_t>(d.Width));
    // Decodes the next line of the stream and stores it as the given row of the frame. Lines come
    // in stream order, so the calls must follow that order, interlaced or not.
    auto put = [&](int row) {
      if (DGifGetLine(gif.get(), line.data(), d.Width) == GIF_ERROR)
        fail("the frame is damaged or cut short");
      for (int x = 0; x < d.Width; ++x) {
        const int index = line[static_cast<std::size_t>(x)];
        if (index == transparent) continue;
        // An index beyond the colour table has no colour and stays opaque black.
        std::uint32_t px = kOpaque;
        if (index < map->ColorCount) {
          const GifColorType& c = map->Colors[index];
          px |= std::uint32_t(c.Red) << 16 | std::uint32_t(c.Green) << 8 | c.Blue;
        }
        page.pixels.at(d.Left + x, d.Top + row) = px;
      }
    };
    if (d.Interlace) {
      // Rows 0, 8, 16, ...; then 4, 12, ...; 2, 6, ...; 1, 3, ...
      constexpr int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
      // With 10 rows the passes fill 0 and 8, then 4, then 2 and 6, then 1, 3, 5, 7 and 9: each
      // row once.
      for (int pass = 0; pass < 4; ++pass)
        for (int row = kStart[pass]; row < d.Height; row += kStep[pass]) put(row);
    } else {
      for (int row = 0; row < d.Height; ++row) put(row);
    }
    return page;
  }
}

}  // namespace

std::optional<PictureKind> sniff_picture(std::span<const std::uint8_t> b) {
  auto starts = [&](std::initializer_list<std::uint8_t> sig) {
    // The size test comes first, so that a file shorter than the signature is not read past its
    // end.
    return b.size() >= sig.size() && std::equal(sig.begin(), sig.end(), b.begin());
  };
  if (starts({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'})) return PictureKind::png;
  if (starts({0xFF, 0xD8, 0xFF})) return PictureKind::jpeg;
  // "BM", then a DIB header of one of the sizes Windows writes.
  if (starts({'B', 'M'}) && b.size() >= 18) {
    // The 18 bytes tested above reach the end of this field. Checking it keeps other data that
    // happens to start with "BM" from being taken for a bitmap.
    const std::uint32_t header = le32(b, 14);
    for (std::uint32_t size : {12u, 40u, 52u, 56u, 64u, 108u, 124u})
      if (header == size) return PictureKind::bmp;
  }
  // Classic and big TIFF, either byte order.
  if (starts({'I', 'I', 42, 0}) || starts({'M', 'M', 0, 42}) || starts({'I', 'I', 43, 0}) ||
      starts({'M', 'M', 0, 43}))
    return PictureKind::tiff;
  if (starts({'G', 'I', 'F', '8', '7', 'a'}) || starts({'G', 'I', 'F', '8', '9', 'a'}))
    return PictureKind::gif;
  return std::nullopt;
}

std::string_view picture_kind_name(PictureKind kind) {
  switch (kind) {
    case PictureKind::png: return "PNG";
    case PictureKind::jpeg: return "JPEG";
    case PictureKind::bmp: return "BMP";
    case PictureKind::tiff: return "TIFF";
    case PictureKind::gif: return "GIF";
  }
  // Reached for a value that is none of the enumerators.
  return "picture";
}

namespace {

PictureKind kind_of(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) throw DamagedInput("the file is empty");
  const auto kind = sniff_picture(bytes);
  if (!kind) throw UnsupportedInput("not a PNG, JPEG, BMP, TIFF or GIF picture");
  return *kind;
}

}  // namespace

// Ties PictureFile's nested type to TiffReader, whose unnamed namespace keeps it from being named
// in any other source file.
class PictureFile::Tiff : public TiffReader {
 public:
  using TiffReader::TiffReader;
};

PictureFile::PictureFile(std::span<const std::uint8_t> bytes) : bytes_(bytes), kind_(kind_of(bytes)) {
  if (kind_ != PictureKind::tiff) return;
  // On the heap, so that moving a PictureFile moves the pointer and not the reader, whose address
  // libtiff holds.
  tiff_ = std::make_unique<Tiff>(bytes);
  // Counting the pages here makes the constructor throw for a TIFF with no readable directory or
  // too many pages.
  pages_ = tiff_->pages();
}

// Defaulted here, after Tiff has been defined, because destroying the reader needs the complete
// type.
PictureFile::~PictureFile() = default;
PictureFile::PictureFile(PictureFile&&) noexcept = default;
PictureFile& PictureFile::operator=(PictureFile&&) noexcept = default;

PicturePage PictureFile::page(std::size_t index, std::uint64_t max_pixels) {
  if (tiff_) return tiff_->page(index, max_pixels);
  // An InternalError, as asking for a second page of such a file is a mistake of the calling code
  // and not a defect of the input.
  if (index != 0)
    throw InternalError(kind_prefix(kind_) + "a picture of one page has no page " +
                        std::to_string(index + 1));
  switch (kind_) {
    case PictureKind::png: return decode_png(bytes_, max_pixels);
    case PictureKind::jpeg: return decode_jpeg(bytes_, max_pixels);
    case PictureKind::bmp: return decode_bmp(bytes_, max_pixels);
    case PictureKind::gif: return decode_gif(bytes_, max_pixels);
    // A TIFF normally returns above through tiff_; without a reader it ends in the throw below.
    case PictureKind::tiff: break;
  }
  throw InternalError("picture kind not handled");
}

PicturePage decode_picture(std::span<const std::uint8_t> bytes, std::size_t index,
                           std::uint64_t max_pixels) {
  // The temporary lasts until the page is returned. Each call opens the input anew and counts a
  // TIFF's pages again, so keep a PictureFile when reading several pages.
  return PictureFile(bytes).page(index, max_pixels);
}

}  // namespace qp::mfp
