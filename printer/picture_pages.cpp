// Picture files as pages: decoded by the picture-file decoder, drawn with
// the driver's bitmap call.
#include "printer/picture_pages.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/error.hpp"
#include "platform/log/logger.hpp"

namespace qp::printer {

namespace fs = std::filesystem;

// Tests only the leading bytes, so a match does not promise that the picture decodes; that shows
// on opening or in check().
bool looks_like_picture(std::span<const std::uint8_t> prefix) {
  return mfp::sniff_picture(prefix).has_value();
}

namespace {

// The error with the file's name in front.
[[noreturn]] void rethrow_for(const fs::path& file, const Error& e) {
  // Keeps the kind, so a caller can still tell damaged input from an unsupported one.
  throw Error(e.kind(), file.string() + ": " + e.what());
}

// The size on paper the picture's resolution gives it.
FrameInches inches_of(const mfp::PicturePage& page) {
  return FrameInches{page.pixels.width / page.dpi_x, page.pixels.height / page.dpi_y};
}

// The picture as a 24-bit bottom-up DIB (rows padded to 4 bytes), its
// transparent pixels composited on white.
std::vector<std::uint8_t> dib_on_white(const mfp::MfpBitmap& pic) {
  // Rounds the row up to a multiple of 4: a width of 5 needs 15 bytes and gets 16.
  const std::size_t stride = (static_cast<std::size_t>(pic.width) * 3 + 3) & ~std::size_t{3};
  std::vector<std::uint8_t> bits(stride * static_cast<std::size_t>(pic.height), 0xFF);
  for (std::int32_t y = 0; y < pic.height; ++y) {
    // The picture's row 0 goes to the last row of the buffer, as bottom-up order requires.
    std::uint8_t* out = bits.data() + stride * static_cast<std::size_t>(pic.height - 1 - y);
    for (std::int32_t x = 0; x < pic.width; ++x) {
      const std::uint32_t p = pic.at(x, y), a = p >> 24;
      auto on_white = [a](std::uint32_t c) {
        // The 127 rounds to the nearest value: black at alpha 128 gives 32512 / 255 = 127, and
        // alpha 0 gives 255 whatever the colour.
        return static_cast<std::uint8_t>((c * a + 255 * (255 - a) + 127) / 255);
      };
      out[x * 3 + 0] = on_white(p & 0xFF);
      out[x * 3 + 1] = on_white(p >> 8 & 0xFF);
      out[x * 3 + 2] = on_white(p >> 16 & 0xFF);
    }
  }
  return bits;
}

mfp::PictureFile open_picture(const fs::path& file, std::span<const std::uint8_t> bytes) {
  try {
    return mfp::PictureFile(bytes);
  } catch (const Error& e) {
    rethrow_for(file, e);
  }
}

}  // namespace

// picture_ reads the member bytes_, not the moved-from parameter, so bytes_ must stay declared
// before picture_ and unchanged while it lives.
PictureJobInput::PictureJobInput(const fs::path& file, std::vector<std::uint8_t> bytes)
    : file_(file), bytes_(std::move(bytes)), picture_(open_picture(file_, bytes_)),
      inches_(picture_.page_count()) {}

void PictureJobInput::measure(std::size_t index) {
  try {
    inches_[index] = inches_of(picture_.page(index));
  } catch (const Error& e) {
    rethrow_for(file_, e);
  }
}

void PictureJobInput::check() {
  // Stops at the first page that fails. The sizes stay in inches_, but the pixels are dropped and
  // play_page decodes them again.
  for (std::size_t i = 0; i < page_count(); ++i) measure(i);
}

FrameInches PictureJobInput::page_inches(std::size_t index) {
  if (index >= inches_.size()) return FrameInches{8.5, 11};
  if (!inches_[index]) {
    try {
      measure(index);
    } catch (const Error&) {
      // The fallback is not stored, so a later call tries the page again.
      return FrameInches{8.5, 11};
    }
  }
  return *inches_[index];
}

// Failures return through result.error before the first sink call, leaving the page undrawn.
PlayResult PictureJobInput::play_page(std::size_t index, const PageSetup& page, DrawingSink& sink) {
  PlayResult result;
  const std::string number = "page " + std::to_string(index + 1);
  if (index >= page_count()) {
    result.error = number + " cannot be read";
    return result;
  }
  mfp::PicturePage picture;
  try {
    picture = picture_.page(index);
  } catch (const Error& e) {
    result.error = number + ": " + e.what();
    return result;
  }
  if (!picture.warning.empty())
    log::warning(file_.string() + ": " + number + ": " + picture.warning, ErrorKind::damaged);

  // On the page as PDF pages go: filling it as far as its shape allows, centred.
  const FrameInches inches = inches_of(picture);
  inches_[index] = inches;
  const decomposer::PageFit fit = decomposer::fit_on_page(inches, page);
  // Device pixels per inch of picture: a 4 inch width at scale 1.5 on 600 dpi gives k = 900 and
  // 3600 pixels.
  const double k = fit.scale * page.dpi;
  // The clamp keeps the rounded value within the range of int32 before the cast.
  const auto at = [](double v) { return static_cast<std::int32_t>(std::round(std::clamp(v, -1e9, 1e9))); };
  const std::int32_t left = at(fit.left), top = at(fit.top);
  // Keeps a very thin picture at least one pixel wide: left 100 plus 0.3 rounds to 100, so right
  // becomes 101.
  const std::int32_t right = std::max(left + 1, at(fit.left + inches.width * k));
  const std::int32_t bottom = std::max(top + 1, at(fit.top + inches.height * k));
  sink.set_clip_rect(0, 0, page.width, page.height);
  sink.draw_bitmap(24, picture.pixels.width, picture.pixels.height, dib_on_white(picture.pixels),
                   {}, left, top, right, bottom);
  result.records = 2;
  return result;
}

}  // namespace qp::printer
