/*
 * Turns rendered pages into TIFF pictures through libtiff, built in a temporary file and copied to
 * the output once finished. With MultiPage set, one Spool lives from DoBeginDoc to DoEndDoc and
 * gathers a directory per page; otherwise DoEndPage makes a Spool for that page alone. Both ways
 * go through WritePage, which sets the tags first, then converts the picture's bands row by row
 * and closes the directory. CopyTo has to come last, because it ends the libtiff handle that
 * WritePage needs. Failures reported by libtiff are kept in the Spool and surface as exceptions.
 */
#include "engines/twTIFFEngine.hpp"

#include <fcntl.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engines/twPixelReducer.hpp"
#include "platform/codepage/unicode.hpp"
#include "platform/log/logger.hpp"

namespace qp {

namespace {

// Uncompressed bytes a strip holds at most.
constexpr std::size_t kStripBytes = 256 * 1024;

// Messages are cut at 1023 characters; a null or empty module leaves out the prefix.
std::string Format(const char* module, const char* fmt, va_list ap) {
  char text[1024];
  std::vsnprintf(text, sizeof text, fmt, ap);
  return (module && *module ? std::string(module) + ": " : std::string()) + text;
}

}  // namespace

// libtiff writing into an unnamed temporary file, which is copied out
// when the file is complete.
class TtwTIFFEngine::Spool {
 public:
  Spool() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quillpress-tiff-XXXXXX").string();
    fd_ = ::mkstemp(pattern.data());
    if (fd_ < 0) throw TtwException(std::string("TIFF: no temporary file: ") + std::strerror(errno), ErrorKind::unavailable);
    ::unlink(pattern.c_str());
    // TIFFClose closes the descriptor it was given, so libtiff gets a duplicate and fd_ stays open
    // for CopyTo to read the finished file.
    const int dup = ::dup(fd_);
    if (dup < 0) throw TtwException(std::string("TIFF: ") + std::strerror(errno), ErrorKind::unavailable);
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    // The handlers receive this object's address, so a Spool must stay where it was built; the
    // deleted copy operations ensure that.
    TIFFOpenOptionsSetErrorHandlerExtR(options, &Spool::OnError, this);
    TIFFOpenOptionsSetWarningHandlerExtR(options, &Spool::OnWarning, this);
    tif_ = TIFFFdOpenExt(dup, "page picture", "w", options);
    TIFFOpenOptionsFree(options);
    if (!tif_) {
      ::close(dup);
      Fail("cannot start the file");
    }
  }
  ~Spool() {
    if (tif_) TIFFClose(tif_);
    if (fd_ >= 0) ::close(fd_);
  }
  Spool(const Spool&) = delete;
  Spool& operator=(const Spool&) = delete;

  TIFF* tif() { return tif_; }

  [[noreturn]] void Fail(const std::string& what) {
    throw TtwException("TIFF: " + what + (error_.empty() ? "" : " (" + error_ + ")"), ErrorKind::unavailable);
  }

  // Completes the file and copies it to the stream.
  void CopyTo(TtwStream& out) {
    // TIFFClose writes out what is still buffered and returns no status, so a failure there shows
    // only in error_. Clearing tif_ first keeps the destructor from closing the handle again when
    // Fail throws.
    TIFF* t = tif_;
    tif_ = nullptr;
    TIFFClose(t);
    if (!error_.empty()) Fail("the file is incomplete");
    std::vector<std::uint8_t> buffer(1 << 20);
    off_t at = 0;
    for (;;) {
      // The duplicate shares its file offset with fd_, and libtiff has left that offset anywhere;
      // reading at an explicit position makes it irrelevant.
      const ssize_t n = ::pread(fd_, buffer.data(), buffer.size(), at);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) throw TtwException(std::string("TIFF: ") + std::strerror(errno), ErrorKind::unavailable);
      if (n == 0) break;
      out.WriteBuffer(buffer.data(), static_cast<std::size_t>(n));
      at += n;
    }
  }

 private:
  static int OnError(TIFF*, void* self, const char* module, const char* fmt, va_list ap) {
    auto* s = static_cast<Spool*>(self);
    // Later errors are often consequences of the first, so only the first is kept. Returning 1
    // marks the message as handled, which keeps libtiff's global handler from running.
    if (s->error_.empty()) s->error_ = Format(module, fmt, ap);
    return 1;
  }
  static int OnWarning(TIFF*, void*, const char* module, const char* fmt, va_list ap) {
    log::note("TIFF: " + Format(module, fmt, ap));
    return 1;
  }

  int fd_ = -1;
  TIFF* tif_ = nullptr;
  std::string error_;
};

TtwTIFFEngine::TtwTIFFEngine() {
  FileExtension = "tif";
  FileDescription = "Tagged Image File Format";
}

TtwTIFFEngine::~TtwTIFFEngine() = default;

std::filesystem::path TtwTIFFEngine::DocumentFileName() {
  std::filesystem::path base = FileName();
  if (OnNeedFileName) OnNeedFileName(*this, base, 0);
  std::string ext = FileExtension;
  if (!ext.empty() && ext.front() == '.') ext.erase(0, 1);
  // The extension is appended, not substituted: "a.b" becomes "a.b.tif", whether FileExtension is
  // "tif" or ".tif".
  if (!ext.empty()) base += "." + ext;
  return base;
}

void TtwTIFFEngine::DoBeginDoc() {
  TtwCustomGraphicsEngine::DoBeginDoc();
  spool_.reset();
  out_ = nullptr;
  pages_ = 0;
  if (!MultiPage) return;
  if (Preferences().OutputToUserStream) {
    if (!UserStream) throw EFileCreateError();
    out_ = UserStream;
  } else {
    out_ = &CreateOutputFile(DocumentFileName());
  }
  spool_ = std::make_unique<Spool>();
}

void TtwTIFFEngine::DoEndPage() {
  TtwCustomGraphicsEngine::DoEndPage();
  if (MultiPage) {
    if (!spool_) throw InternalError("TIFF: the document is not open");
    WritePage(*spool_);
    return;
  }
  (void)PictureOptions();  // a page that cannot be pictured opens no file
  Spool spool;
  WritePage(spool);
  // OpenPageStream is reached only once WritePage has returned, so a page that fails while being
  // drawn opens no output.
  spool.CopyTo(OpenPageStream(CurrentPage()));
}

void TtwTIFFEngine::DoEndDoc() {
  // Moving the state into locals leaves the engine without an open document even if the copy
  // throws. In one-file-per-page mode spool is null and only the base class has work to do.
  std::unique_ptr<Spool> spool = std::move(spool_);
  TtwStream* out = out_;
  out_ = nullptr;
  if (spool && out) {
    if (pages_ == 0) throw TtwException("TIFF: no page was rendered", ErrorKind::internal);
    spool->CopyTo(*out);
  }
  TtwCustomGraphicsEngine::DoEndDoc();
}

void TtwTIFFEngine::WritePage(Spool& spool) {
  const mfp::RenderOptions picture = PictureOptions();
  TIFF* t = spool.tif();
  using C = TtwTIFFCompressionType;
  const bool fax = CompressionType == C::ctCCITT3 || CompressionType == C::ctCCITT4;
  const bool bilevel = Monochrome || fax;
  const bool grey = !bilevel && Grayscale;
  const auto w = static_cast<std::uint32_t>(picture.width), h = static_cast<std::uint32_t>(picture.height);
  // Bytes per row, with bits rounded up to whole bytes: a width of 10 gives 2 for bilevel, 10 for
  // grey and 30 for RGB.
  const std::size_t rowBytes = bilevel ? (w + 7) / 8 : grey ? w : std::size_t{w} * 3;

  std::uint16_t compression = COMPRESSION_NONE;
  switch (CompressionType) {
    case C::ctNone: break;
    case C::ctPackBits: compression = COMPRESSION_PACKBITS; break;
    case C::ctZip: compression = COMPRESSION_ADOBE_DEFLATE; break;
    case C::ctLZW: compression = COMPRESSION_LZW; break;
    case C::ctCCITT3: compression = COMPRESSION_CCITTFAX3; break;
    case C::ctCCITT4: compression = COMPRESSION_CCITTFAX4; break;
  }
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, bilevel ? 1 : 8);
  // A libtiff built without this codec refuses the tag, so the result is checked here, before any
  // row is written.
  if (!TIFFSetField(t, TIFFTAG_COMPRESSION, compression)) spool.Fail("the compression is not available");
  if (bilevel) {
    // Zero means white here, which matches the cleared row buffer and the bits set for black
    // below.
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  } else if (grey) {
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  } else {
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  }
  // As many whole rows as fit in kStripBytes, but at least one and at most the page height. An RGB
  // row of 3000 bytes gives 262144 / 3000 = 87 rows; a row longer than the limit gets a strip to
  // itself.
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP,
               static_cast<std::uint32_t>(std::clamp<std::size_t>(kStripBytes / std::max<std::size_t>(rowBytes, 1), 1, h)));
  TIFFSetField(t, TIFFTAG_XRESOLUTION, static_cast<float>(kScreenPPI * ScaleX));
  TIFFSetField(t, TIFFTAG_YRESOLUTION, static_cast<float>(kScreenPPI * ScaleY));
  TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  const auto text = [&](ttag_t tag, const std::u16string& value) {
    if (value.empty()) return;
    const std::string utf8 = platform::codepage::utf16_to_utf8(value);
    // libtiff copies the string, so the local may go out of scope.
    TIFFSetField(t, tag, utf8.c_str());
  };
  text(TIFFTAG_IMAGEDESCRIPTION, DocInfo.Subject);
  text(TIFFTAG_SOFTWARE, DocInfo.Creator);
  text(TIFFTAG_ARTIST, DocInfo.Author);

  TtwPixelReducer reducer(TPixelFormat::pf24bit, bilevel);
  std::vector<std::uint8_t> row(rowBytes);
  // Counts rows across all bands, since r restarts at 0 in each one; the bands therefore have to
  // arrive from top to bottom.
  std::uint32_t y = 0;
  RenderPictureRows([&](int, const TBitmap& band) {
    for (int r = 0; r < band.Height(); ++r, ++y) {
      // The bilevel branch only sets bits, so black pixels of the previous row would remain
      // without this.
      std::fill(row.begin(), row.end(), 0);
      std::size_t i = 0;
      for (TColor c : band.Row(r)) {
        if (bilevel) {
          // The leftmost pixel is the highest bit: pixel 10 goes to byte 1 with mask 0x20.
          if (reducer.Index(c) == 0) row[i / 8] |= static_cast<std::uint8_t>(0x80 >> (i % 8));  // black is 1
          ++i;
        } else if (grey) {
          // Plain average of the channels, not weighted by brightness: pure red becomes 85.
          row[i++] = static_cast<std::uint8_t>((GetRValue(c) + GetGValue(c) + GetBValue(c)) / 3);
        } else {
          row[i++] = GetRValue(c);
          row[i++] = GetGValue(c);
          row[i++] = GetBValue(c);
        }
      }
      if (TIFFWriteScanline(t, row.data(), y, 0) < 0) spool.Fail("a row could not be written");
    }
  });
  // Ends this page's directory, after which the tags set next belong to a new page. The page is
  // counted only when this succeeds, and DoEndDoc relies on that count.
  if (!TIFFWriteDirectory(t)) spool.Fail("the page's directory could not be written");
  ++pages_;
}

}  // namespace qp
