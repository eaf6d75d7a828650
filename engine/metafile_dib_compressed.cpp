// Device-independent bitmaps that carry a JPEG (BI_JPEG) or PNG (BI_PNG)
// file as their bits: the picture's own pixels, its size from the file,
// read by the picture-file decoder.
#include "engine/metafile_dib.hpp"
#include "engine/picture_file.hpp"
#include "platform/error.hpp"

namespace qp::mfp {

std::optional<MfpBitmap> decode_compressed_dib(std::uint32_t compression, std::span<const std::uint8_t> bits) {
  const auto kind = sniff_picture(bits);
  const PictureKind want = compression == 5 ? PictureKind::png : PictureKind::jpeg;
  if ((compression != 4 && compression != 5) || kind != want) return std::nullopt;
  try {
    PicturePage page = decode_picture(bits, 0, kMaxDibPixels);
    return std::move(page.pixels);
  } catch (const Error&) {
    return std::nullopt;
  }
}

}  // namespace qp::mfp
