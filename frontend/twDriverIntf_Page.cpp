// Page recording: pages, clip rectangle, font and style.
#include <algorithm>
#include <cmath>

#include "delivery/twLaunchActions.hpp"
#include "frontend/twDriverIntf.hpp"
#include "frontend/twDriverIntf_Internal.hpp"
#include "frontend/twPageFiles.hpp"
#include "platform/metafile/canvas.hpp"

namespace qp::frontend {

namespace emf = platform::emf;

namespace {

std::int32_t round_even(double v) {
  if (!std::isfinite(v)) return 0;
  v = std::nearbyint(v);  // the default rounding mode: a half goes to the even neighbour
  if (v > 2147483647.0) return 2147483647;
  if (v < -2147483648.0) return -2147483647 - 1;
  return static_cast<std::int32_t>(v);
}

}  // namespace

std::int32_t twRoundEven(double v) { return round_even(v); }

void TtwDriverIntf::StartPage() {
  if (!FPageFiles) return;  // no document was begun
  try {
    double w = 0, h = 0;
    if (!PaperSizeInches(FPaperSize, w, h)) PaperSizeInches(TtwPaperSize::Letter, w, h);
    if (FLandscape) std::swap(w, h);
    FPageWidth = round_even(w * 72.0 * FScreenPPI / 72.0);
    FPageHeight = round_even(h * 72.0 * FScreenPPI / 72.0);
    ClosePage();
    emf::CanvasSetup setup;
    // A screen of the job's pixels per inch as reference device; the frame
    // is the page, so that a reader gets the page size back.
    setup.device.width_mm = round_even(setup.device.width_px * 25.4 / FScreenPPI);
    setup.device.height_mm = round_even(setup.device.height_px * 25.4 / FScreenPPI);
    setup.frame = emf::RectL{0, 0, round_even(FPageWidth * 2540.0 / FScreenPPI),
                             round_even(FPageHeight * 2540.0 / FScreenPPI)};
    FCanvas = std::make_unique<emf::MetafileCanvas>(setup);
    ++FPageCount;
    RunLaunch(static_cast<int>(delivery::TtwLaunchEvent::OnPrintPage), FPageCount);
  } catch (const qp::Error& e) {
    FPageFailed = true;
    FPageError = e.what();
    FCanvas.reset();
  }
}

void TtwDriverIntf::ClosePage() {
  if (!FCanvas) return;
  std::unique_ptr<emf::MetafileCanvas> canvas = std::move(FCanvas);
  try {
    const std::vector<std::uint8_t> bytes = canvas->finish();
    canvas.reset();
    FPageFiles->Save(FPageCount, bytes);
  } catch (const qp::Error& e) {
    // The page is lost: the job cannot produce a complete document.
    FPageFailed = true;
    if (FPageError.empty()) FPageError = e.what();
  }
}

void TtwDriverIntf::SetClipRect(std::int32_t Left, std::int32_t Top, std::int32_t Right,
                                std::int32_t Bottom) {
  FDeviceClipRect = {Left, Top, Right, Bottom};
  FClipRect = {round_even(Left / FScale), round_even(Top / FScale), round_even(Right / FScale),
               round_even(Bottom / FScale)};
  FClipSet = true;
}

void TtwDriverIntf::SetFont(const char16_t* FaceName, std::uint8_t Charset,
                            std::uint32_t TextColor, std::uint32_t BackColor,
                            std::int32_t Height) {
  std::u16string face = twWideText(FaceName);
  if (face.size() > 31) face.resize(31);
  FFont.face_name = face;
  FFont.char_set = Charset;
  // A character height in device pixels; LOGFONT's limit keeps it sane.
  const std::int64_t h = -static_cast<std::int64_t>(Height);
  FFont.height = static_cast<std::int32_t>(std::clamp<std::int64_t>(h, -32767, 32767));
  FTextColor = TextColor & 0x00FFFFFF;
  FBrushColor = BackColor & 0x00FFFFFF;
}

void TtwDriverIntf::SetFontStyle(char Bold, char Italic, char Underline, std::int32_t Reserved,
                                 std::int32_t Angle) {
  (void)Reserved;
  auto is = [](char c, char lower) { return c == lower || c == lower - 'a' + 'A'; };
  FFont.weight = is(Bold, 'b') ? 700 : 400;
  FFont.italic = is(Italic, 'i') ? 1 : 0;
  FFont.underline = is(Underline, 'u') ? 1 : 0;
  FTextAngle = Angle;
}

void TtwDriverIntf::BeginClip(bool clip) {
  FCanvas->save_dc();
  if (clip && FClipSet) {
    FCanvas->intersect_clip_rect(
        emf::RectL{FClipRect[0], FClipRect[1], FClipRect[2], FClipRect[3]});
  }
}

void TtwDriverIntf::EndClip(bool clip) {
  (void)clip;
  // Restores the clip region, the mapping mode (MM_TEXT) and the objects.
  FCanvas->restore_dc(-1);
}

void TtwDriverIntf::SetTextMapping() {
  FCanvas->set_map_mode(emf::MM_ANISOTROPIC);
  FCanvas->set_window_ext(emf::SizeL{FResolution, FResolution});
  FCanvas->set_viewport_ext(emf::SizeL{FScreenPPI, FScreenPPI});
}

void TtwDriverIntf::ResetMapping() { FCanvas->set_map_mode(emf::MM_TEXT); }

emf::PointL TtwDriverIntf::PolyPoint(std::int32_t x, std::int32_t y) const {
  return emf::PointL{round_even(x / FScale), round_even(y / FScale)};
}

}  // namespace qp::frontend
