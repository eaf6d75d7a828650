#pragma once
// Picture files decoded to pixels: PNG (cairo), JPEG (libjpeg), BMP (the
// DIB decoder), TIFF (libtiff, every directory a page) and GIF (giflib,
// the first frame), each with the resolution the file gives. Watermark
// pictures, the pictures `quillpress print` takes and the JPEG and PNG
// bits of metafile DIBs are all read here.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/metafile_dib.hpp"

namespace qp::mfp {

enum class PictureKind { png, jpeg, bmp, tiff, gif };

// The kind from the file's signature; nothing for any other bytes.
std::optional<PictureKind> sniff_picture(std::span<const std::uint8_t> prefix);
// "PNG", "JPEG", "BMP", "TIFF", "GIF".
std::string_view picture_kind_name(PictureKind kind);

// The resolution of a picture that does not give one, as Windows counts it.
inline constexpr double kDefaultPictureDpi = 96;

// The most pages a picture file is read with.
inline constexpr std::size_t kMaxPicturePages = 100000;

struct PicturePage {
  MfpBitmap pixels;  // 0xAARRGGBB with straight alpha, rows from the top
  // Pixels per inch across and down; kDefaultPictureDpi when the file
  // gives none (resolution_given false).
  double dpi_x = kDefaultPictureDpi, dpi_y = kDefaultPictureDpi;
  bool resolution_given = false;
  // What the decoder put up with (a libtiff or libjpeg warning), or empty.
  std::string warning;
};

// A picture file's bytes opened once for reading its pages (a TIFF's
// directories are read by one reader, not once per page). The bytes are
// borrowed: they must outlive the object and stay where they are.
class PictureFile {
 public:
  // Throws as page() does for bytes that are no picture or a TIFF whose
  // directories cannot be read.
  explicit PictureFile(std::span<const std::uint8_t> bytes);
  ~PictureFile();
  PictureFile(PictureFile&&) noexcept;
  PictureFile& operator=(PictureFile&&) noexcept;

  PictureKind kind() const { return kind_; }
  // The pages the file holds: the directories of a TIFF, one for the other
  // kinds.
  std::size_t page_count() const { return pages_; }
  // Decodes page `index` (from 0). Throws DamagedInput (the file breaks its
  // format or ends early), UnsupportedInput (no picture kind read here, or
  // a variant its decoder does not take) or OverLimit (a picture of more
  // than max_pixels pixels, refused before its pixels are read). The
  // messages start with the kind ("PNG: ...") and do not name the file.
  PicturePage page(std::size_t index, std::uint64_t max_pixels = kMaxDibPixels);

 private:
  class Tiff;
  std::span<const std::uint8_t> bytes_;
  PictureKind kind_;
  std::size_t pages_ = 1;
  std::unique_ptr<Tiff> tiff_;
};

// Decodes page `index` of the file's bytes: PictureFile(bytes).page(...).
PicturePage decode_picture(std::span<const std::uint8_t> bytes, std::size_t index = 0,
                           std::uint64_t max_pixels = kMaxDibPixels);

}  // namespace qp::mfp
